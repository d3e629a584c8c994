// Access to screen files: opening, creating, reading, writing and checking
// their 4070-byte records. Both programs and mentool go through here, so the
// rules of the format and every failure are reported one way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/result.h"
#include "screenfile/screenfile.h"

namespace sf {

// What went wrong with a screen file.
enum class Fault {
  None,
  Missing,         // nothing of that name (or a folder on the way is missing)
  NotAFile,        // a folder, a device, a pipe or a socket
  NoAccess,        // the file may not be read, or written when writing was asked
  NotScreenFile,   // the size is not a whole number of records
  ReadFailed,
  WriteFailed,     // a disk that is full, or another failing write
  Changed,         // the name no longer leads to the open file, or its size changed
};

// Every call here reports failure as a pc::Error whose detail is its Fault
// and whose kind is what the system said (None when the fault is not the
// system's). Its message is what is wrong with the file, without the file's
// name: the programs name the file and what they were doing in their own
// words, through describe.
Fault faultOf(const pc::Error& e);
template <class T>
Fault faultOf(const pc::Result<T>& r) {
  return r.ok() ? Fault::None : faultOf(r.error());
}
// A failure of that fault the system had no part in.
pc::Error faultError(Fault fault);

// "cannot <action> NAME: what is wrong", for messages on standard error.
std::string describe(const pc::Error& e, const std::string& action, const std::string& name);

// The designer refuses a file whose size is not a whole number of records;
// percola counts the whole records and ignores the rest.
enum class SizeRule { WholeRecords, IgnorePartial };

enum class Access {
  Read,       // an existing file, read only
  ReadWrite,  // an existing file that must be writable
  Create,     // a new file (an existing one is emptied)
};

struct RecordFile {
  pc::File file;
  std::string name;      // as given to open
  pc::FileInfo opened;   // the file's identity when it was opened
  int64_t count = 0;     // whole records, kept up to date by the writes here
  bool writable = false;
};

pc::Result<void> openRecords(RecordFile& f, const std::string& name, Access access, SizeRule rule);
bool isOpen(const RecordFile& f);
void closeRecords(RecordFile& f);

// What name holds, without opening it for long: its whole records by rule.
pc::Result<int64_t> measureRecords(const std::string& name, SizeRule rule);

// Record n (1-based) whole, kRecordSize bytes at buf. Record n of 1..count.
pc::Result<void> readRecord(RecordFile& f, int64_t n, void* buf);
// Writes record n, 1..count+1 (count+1 adds a record). A failed write that
// was adding a record is cut back to the last whole record, so the file stays
// a screen file with the records it had.
pc::Result<void> writeRecord(RecordFile& f, int64_t n, const void* buf);
// Inserts buf as record n (1..count+1) or deletes record n (1..count). The
// new file is built beside the old one and renamed into place, so a failure
// or a signal midway leaves the old file as it was. f is open on the new file
// afterwards.
pc::Result<void> insertRecord(RecordFile& f, int64_t n, const void* buf);
pc::Result<void> deleteRecord(RecordFile& f, int64_t n);

// A whole screen file as bytes ("-" for standard input), checked by rule.
// bytes holds what was read even when the size is refused (NotScreenFile).
pc::Result<void> loadRecords(const std::string& name, SizeRule rule, std::vector<uint8_t>& bytes);
// Writes bytes (whole records only) as the file name, completely or not at
// all, through the platform's atomic writer ("-" for standard output).
pc::Result<void> saveRecords(const std::string& name, const std::vector<uint8_t>& bytes);

// Changed when the name no longer leads to the file f has open (the file was
// replaced or removed) or its size is no longer count whole records.
pc::Result<void> checkUnchanged(const RecordFile& f);
// True when name leads to the very file f has open, whatever the spelling.
bool namesOpenFile(const RecordFile& f, const std::string& name);

}  // namespace sf

// Screen files on disk, through the platform's file calls and its atomic
// writer.
#include "screenfile/record_file.h"

#include <vector>

#include "platform/atomic_file.h"
#include "platform/result.h"

namespace sf {

namespace {

// What is wrong, in words: the format's own for its faults, else the
// system's, else which way it failed.
std::string reasonOf(Fault fault, pc::ErrorKind kind, const std::string& systemWords) {
  // The first two faults have fixed words whatever the system said. NotAFile has them only without
  // a kind or for a device; for a folder it breaks out and the system's words are used.
  switch (fault) {
    case Fault::NotScreenFile: return "its size is not a whole number of 4070-byte records";
    case Fault::Changed: return "the file was replaced or its size changed meanwhile";
    case Fault::NotAFile:
      if (kind == pc::ErrorKind::None || kind == pc::ErrorKind::NoDevice) return "not a regular file";
      break;
    default: break;
  }
  if (!systemWords.empty()) return systemWords;
  return fault == Fault::ReadFailed ? "read failed" : "write failed";
}

pc::Error failure(Fault fault, pc::ErrorKind kind, const std::string& systemWords) {
  pc::Error e(reasonOf(fault, kind, systemWords), kind);
  // The fault travels as a number in detail, and faultOf turns it back.
  e.detail = static_cast<int>(fault);
  return e;
}

// The error from what a platform call returned: its kind and its words, and
// no number kept.
pc::Error fail(Fault fault, int err) {
  // With err 0 the system has nothing to say, so the words come from the fault alone.
  return err == 0 ? faultError(fault) : failure(fault, pc::errorKind(err), pc::errorText(err));
}
pc::Error fail(Fault fault, pc::ErrorKind kind) { return failure(fault, kind, pc::errorText(kind)); }

// The fault an error number of an open call stands for.
Fault openFault(int err) {
  // Kinds not listed here, such as a failing disk, count as ReadFailed.
  switch (pc::errorKind(err)) {
    case pc::ErrorKind::Missing: case pc::ErrorKind::FolderMissing: return Fault::Missing;
    case pc::ErrorKind::IsFolder: case pc::ErrorKind::NoDevice: case pc::ErrorKind::NoReader: return Fault::NotAFile;
    case pc::ErrorKind::NoAccess: return Fault::NoAccess;
    default: return Fault::ReadFailed;
  }
}

pc::Result<int64_t> countOfSize(int64_t size, SizeRule rule) {
  // Under any rule other than WholeRecords the size is not tested, and recordCountOfSize alone
  // decides how many records count.
  if (rule == SizeRule::WholeRecords && !isScreenFileSize(size)) return faultError(Fault::NotScreenFile);
  return recordCountOfSize(size);
}

// Records are numbered from 1: record 1 starts at byte 0 and record 3 at 2 * kRecordSize.
int64_t offsetOf(int64_t n) { return (n - 1) * static_cast<int64_t>(kRecordSize); }

// Builds the file anew beside the old one from the old records 1..count,
// with record `insertAt` (if > 0) inserted from buf and record `dropAt` (if
// > 0) left out, then renames it into place and opens it.
pc::Result<void> rebuild(RecordFile& f, int64_t insertAt, const void* buf, int64_t dropAt) {
  // The commit replaces whatever bears the name f.name. Without this check, a file that another
  // program put there since the opening would be lost.
  if (pc::Result<void> r = checkUnchanged(f); !r) return r;
  // The old file is only read until atomicCommit, so an error before that point leaves its records
  // as they were.
  pc::AtomicFile out;
  if (int err = pc::atomicBegin(out, f.name)) return fail(Fault::WriteFailed, err);  // no copy beside it
  // A few hundred kilobytes at a time, not the whole file in memory.
  constexpr int64_t kBatch = 64;
  std::vector<uint8_t> chunk;
  chunk.reserve(static_cast<size_t>(kBatch) * kRecordSize);
  auto flush = [&]() -> int {
    int err = pc::atomicWrite(out, std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
    chunk.clear();
    return err;
  };
  uint8_t rec[kRecordSize];
  // The loop goes one past the last record so that an insertion can also append. With count 3 and
  // insertAt 4, the pass for i = 4 adds buf and then stops before reading a fourth record.
  for (int64_t i = 1; i <= f.count + 1; ++i) {
    if (i == insertAt) {
      const auto* p = static_cast<const uint8_t*>(buf);
      chunk.insert(chunk.end(), p, p + kRecordSize);
    }
    if (i > f.count) break;
    // Numbers start at 1, so a dropAt or insertAt of 0 matches no pass and turns that part off.
    if (i != dropAt) {
      if (int err = pc::fileReadAt(f.file, offsetOf(i), rec, kRecordSize)) return fail(Fault::ReadFailed, err);
      chunk.insert(chunk.end(), rec, rec + kRecordSize);
    }
    // The test is >= because the pass that inserts adds two records, so a chunk can go from 63
    // records to 65 without ever holding 64.
    if (chunk.size() >= static_cast<size_t>(kBatch) * kRecordSize) {
      if (int err = flush()) return fail(Fault::WriteFailed, err);
    }
  }
  if (int err = flush()) return fail(Fault::WriteFailed, err);  // out is abandoned as it ends
  if (int err = pc::atomicCommit(out)) return fail(Fault::WriteFailed, err);
  const std::string name = f.name;
  // f.file still refers to the old file after the rename, so the new one must be opened before any
  // further access. If that fails, f is left closed although the new file is in place.
  return openRecords(f, name, Access::ReadWrite, SizeRule::WholeRecords);
}

}  // namespace

Fault faultOf(const pc::Error& e) {
  // Numbers outside the range count as None, so a fault added after Changed would be lost here
  // unless the bound moves with it.
  return e.detail > 0 && e.detail <= static_cast<int>(Fault::Changed) ? static_cast<Fault>(e.detail) : Fault::None;
}

pc::Error faultError(Fault fault) { return failure(fault, pc::ErrorKind::None, ""); }

std::string describe(const pc::Error& e, const std::string& action, const std::string& name) {
  std::string text = "cannot " + action + " " + name;
  return e.message.empty() ? text : text + ": " + e.message;
}

pc::Result<void> openRecords(RecordFile& f, const std::string& name, Access access, SizeRule rule) {
  // Whatever f held is closed first, so a failed opening leaves it closed with a count of 0, not
  // on its former file.
  closeRecords(f);
  if (access == Access::ReadWrite) {
    const int err = pc::checkWritable(name);
    // Only a denied access ends the opening here. Other errors, a missing file among them, are
    // left for fileOpen to report.
    if (err != 0 && pc::errorKind(err) != pc::ErrorKind::Missing && openFault(err) == Fault::NoAccess) return fail(Fault::NoAccess, err);
  }
  const pc::OpenMode mode = access == Access::Read        ? pc::OpenMode::ReadOnly
                            : access == Access::ReadWrite ? pc::OpenMode::Existing
                                                          : pc::OpenMode::Create;
  if (int err = pc::fileOpen(f.file, name, mode)) return fail(openFault(err), err);
  if (int err = pc::fileInfo(f.file, f.opened)) {
    pc::fileClose(f.file);
    return fail(Fault::ReadFailed, err);
  }
  const pc::Result<int64_t> count = countOfSize(f.opened.size, rule);
  // The file is open by now, so a refused size must close it again; isOpen would otherwise report
  // a file whose count and name were never set.
  if (!count) {
    pc::fileClose(f.file);
    f.count = 0;
    return count.error();
  }
  f.count = count.value();
  f.name = name;
  f.writable = access != Access::Read;
  return {};
}

bool isOpen(const RecordFile& f) { return pc::fileIsOpen(f.file); }

void closeRecords(RecordFile& f) {
  pc::fileClose(f.file);
  f.count = 0;
  f.writable = false;
}

pc::Result<int64_t> measureRecords(const std::string& name, SizeRule rule) {
  pc::FileInfo info;
  if (int err = pc::pathInfo(name, info)) return fail(openFault(err), err);
  // The file is measured by its path without opening it. A folder keeps its own kind and the
  // system's words, and anything else that is not a regular file gets the words for NotAFile.
  if (info.kind != pc::FileKind::Regular)
    return fail(Fault::NotAFile, info.kind == pc::FileKind::Directory ? pc::ErrorKind::IsFolder : pc::ErrorKind::None);
  return countOfSize(info.size, rule);
}

pc::Result<void> readRecord(RecordFile& f, int64_t n, void* buf) {
  if (!isOpen(f)) return fail(Fault::ReadFailed, pc::ErrorKind::NotOpen);
  // The bound is the count kept in f, not the present size on disk, so records that another
  // program appended are not seen until the file is opened again.
  if (n < 1 || n > f.count) return fail(Fault::ReadFailed, pc::ErrorKind::NoData);
  if (int err = pc::fileReadAt(f.file, offsetOf(n), buf, kRecordSize)) return fail(Fault::ReadFailed, err);
  return {};
}

pc::Result<void> writeRecord(RecordFile& f, int64_t n, const void* buf) {
  if (!isOpen(f)) return fail(Fault::WriteFailed, pc::ErrorKind::NotOpen);
  if (!f.writable) return fail(Fault::NoAccess, pc::ErrorKind::NoAccess);
  // Records are written in place or appended; a gap would leave records of
  // nothing but zeros between.
  if (n < 1 || n > f.count + 1) return fail(Fault::WriteFailed, pc::ErrorKind::Invalid);
  if (int err = pc::fileWriteAt(f.file, offsetOf(n), buf, kRecordSize)) {
    // A failed append may have written part of a record. Cutting back to the old end keeps the
    // size a whole number of records; the result is ignored, as the write error is the one to
    // report.
    if (n == f.count + 1) pc::fileTruncate(f.file, offsetOf(n));
    return fail(Fault::WriteFailed, err);
  }
  // The count grows only after the whole record is written, and overwriting an existing record
  // leaves it alone.
  if (n == f.count + 1) ++f.count;
  return {};
}

pc::Result<void> insertRecord(RecordFile& f, int64_t n, const void* buf) {
  if (!isOpen(f)) return fail(Fault::WriteFailed, pc::ErrorKind::NotOpen);
  if (!f.writable) return fail(Fault::NoAccess, pc::ErrorKind::NoAccess);
  // n is the number the new record will have, and the records from n on move up by one. With 5
  // records, n = 6 appends.
  if (n < 1 || n > f.count + 1) return fail(Fault::WriteFailed, pc::ErrorKind::Invalid);
  return rebuild(f, n, buf, 0);
}

pc::Result<void> deleteRecord(RecordFile& f, int64_t n) {
  if (!isOpen(f)) return fail(Fault::WriteFailed, pc::ErrorKind::NotOpen);
  if (!f.writable) return fail(Fault::NoAccess, pc::ErrorKind::NoAccess);
  if (n < 1 || n > f.count) return fail(Fault::WriteFailed, pc::ErrorKind::Invalid);
  // The records after n move down by one, so numbers above n that a caller kept are out of date
  // afterwards.
  return rebuild(f, 0, nullptr, n);
}

pc::Result<void> loadRecords(const std::string& name, SizeRule rule, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string data;
  if (int err = pc::readWholeFile(name, data)) return fail(openFault(err), err);
  bytes.assign(data.begin(), data.end());
  // After a refused size bytes still holds what was read, while after a failed read it is empty. A
  // caller should use it only on success.
  if (pc::Result<int64_t> count = countOfSize(static_cast<int64_t>(bytes.size()), rule); !count) return count.error();
  return {};
}

pc::Result<void> saveRecords(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The size is tested before the file is touched, so a refused buffer leaves the file on disk
  // unchanged.
  if (!isScreenFileSize(static_cast<int64_t>(bytes.size()))) return faultError(Fault::NotScreenFile);
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (int err = pc::writeFileAtomically(name, view)) return fail(Fault::WriteFailed, err);
  return {};
}

pc::Result<void> checkUnchanged(const RecordFile& f) {
  if (!isOpen(f)) return fail(Fault::Changed, pc::ErrorKind::NotOpen);
  pc::FileInfo now, open;
  // An error here also counts as Changed, for instance when the file was removed. reasonOf then
  // gives the fixed words for that fault, and the system's part survives only as the kind.
  if (int err = pc::pathInfo(f.name, now)) return fail(Fault::Changed, err);
  if (int err = pc::fileInfo(f.file, open)) return fail(Fault::Changed, err);
  if (!pc::sameFile(now, open)) return faultError(Fault::Changed);
  // The size must match the count exactly, so a file with part of a record at its end cannot pass,
  // whatever rule it was opened under.
  if (open.size != f.count * static_cast<int64_t>(kRecordSize)) return faultError(Fault::Changed);
  return {};
}

bool namesOpenFile(const RecordFile& f, const std::string& name) {
  pc::FileInfo info, open;
  // The files themselves are compared, not the spelling of their names, so another path to the
  // same file also matches. A name that cannot be looked up gives false, not an error.
  if (!isOpen(f) || pc::pathInfo(name, info) != 0 || pc::fileInfo(f.file, open) != 0) return false;
  return pc::sameFile(info, open);
}

}  // namespace sf

/*
 * Runs the show, export and import commands on arguments that are already parsed. Export and
 * import settle format and options before they read their input; the chosen Format then supplies
 * the functions that turn a record's image into output bytes, or art into an image. Helpers that
 * choose a format print their own message and return nullptr, while the reading helpers return a
 * Result whose message the command prints, so a failure is not reported twice. Files go out
 * through writeOutput, and show collects its text and sends it to standard output in one write.
 */
#include "tools/mentool/commands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/atomic_file.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/result.h"
#include "tools/mentool/ansi_export.h"
#include "tools/mentool/ansi_import.h"
#include "tools/mentool/bin.h"
#include "tools/mentool/encoding.h"
#include "tools/mentool/files.h"
#include "tools/mentool/formats.h"
#include "tools/mentool/html.h"
#include "tools/mentool/png.h"
#include "tools/mentool/psf.h"
#include "tools/mentool/sauce.h"
#include "tools/mentool/show.h"
#include "tools/mentool/xbin.h"

namespace mentool {

namespace {

// Returns the status it was given so that a caller can print and leave in one statement: return
// fail(2, ...).
int fail(int status, const std::string& message) {
  std::cerr << "mentool: " << message << "\n";
  return status;
}

void note(const std::string& message) { std::cerr << "mentool: " << message << "\n"; }

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The record to use: the number given, or 1; it must be in the file.
pc::Result<int64_t> pickRecord(const std::string& name, const std::vector<uint8_t>& file, const std::string& text) {
  // Text that is not a number of 1 or more ends here with the parser's message, before the count
  // is looked at.
  pc::Result<int64_t> n = text.empty() ? pc::Result<int64_t>(1) : parseRecordNumber(text);
  if (!n) return n;
  const int64_t count = sf::recordCountOfSize(static_cast<int64_t>(file.size()));
  // An empty file has count 0, so even the default record 1 fails and gets the "has no records"
  // wording. In a file of 3 records, "4" gives "record 4 is past the end"; the number is quoted as
  // typed, since a very long one has been capped by the parser.
  if (n.value() > count)
    return pc::Error{count == 0 ? name + " has no records"
                                : "record " + text + " is past the end of " + name + " (" +
                                      plural(static_cast<long>(count), "record", "records") + ")"};
  return n;
}

// Writes a whole output, refusing an existing file without write permission
// (also for root, as the read-only mark of a DOS file) that the atomic writer
// would otherwise replace. An output of a folder (export --all) replaces
// only a regular file: a link, FIFO, device or folder of its name is
// refused and left as it is. Returns 0 or the exit status after a message.
int writeOutput(const std::string& name, std::string_view bytes, bool inFolder = false) {
  pc::FileInfo info;
  // A name that does not exist or cannot be examined passes this test and is left to the writer,
  // which reports its own error. The permission test has to come before the write, because
  // replacing a file depends on the folder's permissions and not on the file's.
  if (pc::pathInfo(name, info) == 0 && info.kind == pc::FileKind::Regular && pc::checkWritable(name) != 0)
    return fail(1, pc::writeErrorText(name, pc::errorCode(pc::ErrorKind::NoAccess)));
  const int e = inFolder ? pc::writeOutputAtomically(name, bytes) : pc::writeFileAtomically(name, bytes);
  if (e) return fail(1, pc::writeErrorText(name, e));
  return 0;
}

}  // namespace

int runShow(const ShowArgs& a) {
  const pc::Result<std::vector<uint8_t>> read = readScreenFile(a.file);
  if (!read) return fail(2, read.error().message);
  const std::vector<uint8_t>& file = read.value();
  bool colour = a.colour == "always";
  // NO_COLOR counts when it is set to a non-empty value, and it affects "auto" alone: "always"
  // keeps colour even into a pipe, and any other value leaves colour off.
  if (a.colour == "auto") {
    const char* no = std::getenv("NO_COLOR");
    colour = a.stdoutIsTerminal && !(no && *no);
  }
  const SgrStyle style{colour, a.truecolor, a.ice};
  std::string out;
  // With --all an empty file prints nothing and succeeds, whereas the single record branch fails
  // on it through pickRecord.
  if (a.all) {
    if (!a.record.empty()) return fail(2, "show: give a record number or --all, not both");
    const int64_t count = sf::recordCountOfSize(static_cast<int64_t>(file.size()));
    for (int64_t n = 1; n <= count; ++n) {
      // The blank separator goes between records, so a file of one record prints the same with
      // --all as without it.
      if (n > 1) out += '\n';
      out += sgrText(recordImage(file, n), style);
    }
  } else {
    const pc::Result<int64_t> n = pickRecord(a.file, file, a.record);
    if (!n) return fail(2, n.error().message);
    out = sgrText(recordImage(file, n.value()), style);
  }
  // The text is complete before anything is written, so a refused record number leaves standard
  // output empty. Bad arguments have returned 2 by now; a failed write is 1.
  if (const int e = pc::writeStandardOutput(out))
    return fail(1, pc::systemError(e, "cannot write to standard output").message);
  return 0;
}

namespace {

// Says why the export cannot start (status 2).
const Format* refuseFormat(const std::string& message) {
  // The status fail returns is dropped here, as the callers return 2 themselves when they see
  // nullptr.
  fail(2, message);
  return nullptr;
}

// The format of an export, from --format or the output's name, with the
// options given checked against it: nullptr after a message (status 2).
const Format* exportFormat(const ExportArgs& a, bool all) {
  const std::string exportable = "(" + formatList(false) + ")";
  const Format* format = nullptr;
  // A given --format wins over the output's name, so OUT may have any extension. With --all there
  // is no output name to go by, and positional[2] may be read in the last branch because runExport
  // has already checked that three arguments are there.
  if (!a.format.empty()) {
    format = findFormat(a.format, false);
    if (!format) return refuseFormat("export: unknown format '" + a.format + "' " + exportable);
  } else if (all) {
    return refuseFormat("export: --all needs --format EXT " + exportable);
  } else {
    format = findFormat(a.positional[2], true);
    if (!format)
      return refuseFormat("export: cannot tell the format of " + a.positional[2] + " from its name: give --format " +
                         exportable);
  }
  // An option the format does not list is refused instead of ignored: --scale with .ans stops
  // here, while --ice passes. The first misfit is the one reported.
  for (const std::string& opt : a.optionsGiven) {
    const auto& options = format->exportOptions;
    if (std::find(options.begin(), options.end(), opt) == options.end())
      return refuseFormat("export: " + opt + " does not apply to ." + format->extension);
  }
  return format;
}

// Every record of the file into DIR/N.EXT, N zero-padded to the same width.
int exportAll(const ExportArgs& a, const Format& format, const ExportContext& context,
              const std::vector<uint8_t>& file) {
  const std::string& name = a.positional[0];
  pc::FileInfo info;
  // An existing folder is used as it is. When the name is missing, m is the result of making the
  // folder, 0 on success; for any other error m is that error, so both failures share one message.
  if (const int e = pc::pathInfo(a.allDir, info); e == 0) {
    if (info.kind != pc::FileKind::Directory) return fail(2, "export: " + a.allDir + " is not a folder");
  } else if (const int m = pc::errorKind(e) == pc::ErrorKind::Missing ? pc::makeFolder(a.allDir) : e) {
    return fail(1, pc::systemError(m, "cannot make the folder " + a.allDir).message);
  }
  const int64_t count = sf::recordCountOfSize(static_cast<int64_t>(file.size()));
  // Not an error: the loop below does not run and the status is 0, with the folder already made.
  if (count == 0) note(name + " has no records: nothing exported");
  // The digits of the largest number set the width, so that names sort in record order: with 12
  // records width is 2, and record 3 gets one '0' in front and becomes 03.EXT.
  const int width = static_cast<int>(std::to_string(count).size());
  for (int64_t n = 1; n <= count; ++n) {
    std::string num = std::to_string(n);
    num.insert(0, static_cast<size_t>(width) - num.size(), '0');
    const std::string out = a.allDir + "/" + num + "." + format.extension;
    const pc::Result<std::string> bytes = format.exporter(context, recordImage(file, n), name + " record " + std::to_string(n));
    // The first failure ends the run. Files of earlier records stay in the folder.
    if (!bytes) return fail(1, bytes.error().message);
    if (int st = writeOutput(out, bytes.value(), true)) return st;
  }
  return 0;
}

}  // namespace

int runExport(const ExportArgs& a) {
  const bool all = !a.allDir.empty();
  const size_t want = all ? 1 : 3;
  // This count check must come first: exportFormat and the code below index positional without
  // testing its size.
  if (a.positional.size() != want)
    return fail(2, all ? "export: with --all give the screen file alone (mentool export FILE.MEN --all DIR --format EXT)"
                       : "export: give the screen file, the record number and the output file (mentool export FILE.MEN N OUT)");
  const std::string& name = a.positional[0];
  const Format* format = exportFormat(a, all);
  if (!format) return 2;
  pc::FileInfo out;
  // A name that does not exist yet is fine. A folder is caught here with status 2, before a font
  // or the screen file is read, rather than as a failed write at the end.
  if (!all && pc::pathInfo(a.positional[2], out) == 0 && out.kind == pc::FileKind::Directory)
    return fail(2, "export: " + a.positional[2] + " is a folder");
  if (a.scale < 1 || a.scale > 8) return fail(2, "export: --scale " + std::to_string(a.scale) + " is not 1 to 8");
  if (a.columns != 8 && a.columns != 9)
    return fail(2, "export: --columns " + std::to_string(a.columns) + " is not 8 or 9");

  ExportContext context{a, {}, {}};
  // One preparation serves every record: the .ans title is converted and the .png font loaded into
  // context here. Doing it before the file is read and the --all folder made means a bad title or
  // font leaves nothing behind.
  if (format->prepare)
    if (const pc::Result<void> r = format->prepare(context); !r) return fail(2, r.error().message);
  const pc::Result<std::vector<uint8_t>> read = readScreenFile(name);
  if (!read) return fail(2, read.error().message);
  const std::vector<uint8_t>& file = read.value();
  if (all) return exportAll(a, *format, context, file);

  const pc::Result<int64_t> picked = pickRecord(name, file, a.positional[1]);
  if (!picked) return fail(2, picked.error().message);
  const int64_t n = picked.value();
  // The label names the record in notes, and is the page title of an .html export without --title.
  const pc::Result<std::string> bytes = format->exporter(context, recordImage(file, n), name + " record " + std::to_string(n));
  if (!bytes) return fail(1, bytes.error().message);
  return writeOutput(a.positional[2], bytes.value());
}

namespace {

// The format of an import, from --format or the art's name, with the
// encoding and record number given checked against it: nullptr after a
// message (status 2).
const Format* importFormat(const ImportArgs& a, Encoding& encoding, int64_t& n) {
  // When --format is given the art's name is not looked at, which is how art without a telling
  // extension, such as "-" for standard input, can be imported.
  const Format* format = a.format.empty() ? findFormat(a.art, true) : findFormat(a.format, false);
  const std::string importable = "(" + formatList(true) + ")";
  // Formats that can only be exported, such as .png, are found in the table but have no importer,
  // so they are refused like unknown ones.
  if (!format || !format->importer) {
    return refuseFormat(a.format.empty() ? "import: cannot tell the format of " + a.art +
                                               " from its name: give --format " + importable
                                         : "import: cannot read the format '" + a.format + "' " + importable);
  }
  if (!parseEncoding(a.encoding, encoding))
    return refuseFormat("import: unknown encoding '" + a.encoding + "' (cp437, utf8 or auto)");
  const auto& options = format->importOptions;
  // Tests whether the option was given, not its value, because encoding holds "auto" by default
  // and that must not stop a .bin or .xb import.
  if (a.encodingGiven && std::find(options.begin(), options.end(), std::string("--encoding")) == options.end())
    return refuseFormat(std::string("import: --encoding applies to .ans (.") + format->extension +
                        " holds code page 437 bytes)");
  // Without a record n keeps the caller's 0, which cannot be mistaken for a given number since
  // those start at 1.
  if (!a.record.empty()) {
    const pc::Result<int64_t> given = parseRecordNumber(a.record);
    if (!given) return refuseFormat(given.error().message);
    n = given.value();
  }
  return format;
}

// What the import changed of the picture: the importer's notes, the letter
// width its SAUCE record asks for, the rows and columns dropped.
void noteImported(const std::string& art, const Imported& pic) {
  for (const std::string& s : pic.notes) note(art + ": " + s);
  // A letterSpacing of 0 means there is nothing to report.
  if (pic.letterSpacing != 0)
    note(art + ": its SAUCE record asks for letters " + std::to_string(pic.letterSpacing) + " pixels wide" +
         (pic.letterSpacing == 9 ? " (export to .png with --columns 9 draws them so)" : ""));
  // Both losses go into one message: 2 rows and 1 column give "2 rows below the 25th and 1 column
  // right of the 80th did not fit the screen and were dropped".
  if (pic.droppedRows > 0 || pic.droppedCols > 0) {
    std::string what;
    if (pic.droppedRows > 0) what = plural(pic.droppedRows, "row", "rows") + " below the 25th";
    if (pic.droppedCols > 0)
      what += (what.empty() ? "" : " and ") + plural(pic.droppedCols, "column", "columns") + " right of the 80th";
    note(art + ": " + what + " did not fit the screen and were dropped");
  }
}

}  // namespace

int runImport(const ImportArgs& a) {
  Encoding encoding = Encoding::Auto;
  // Stays 0 when no record is given, which means append.
  int64_t n = 0;
  const Format* format = importFormat(a, encoding, n);
  if (!format) return 2;

  const pc::Result<std::string> art = readInput(a.art);
  if (!art) return fail(2, art.error().message);
  // The art is fully parsed before the screen file is touched, so bad art changes nothing on disk.
  const pc::Result<Imported> read = format->importer(art.value(), encoding);
  if (!read) return fail(2, a.art + ": " + read.error().message);
  const Imported& pic = read.value();

  std::vector<uint8_t> file;
  pc::FileInfo info;
  // Only a missing file counts as a new, empty one. Any other trouble goes on to readScreenFile
  // and its error, so that a file which exists but cannot be read is not replaced by a single
  // record.
  if (pc::errorKind(pc::pathInfo(a.file, info)) != pc::ErrorKind::Missing) {
    pc::Result<std::vector<uint8_t>> existing = readScreenFile(a.file);
    if (!existing) return fail(2, existing.error().message);
    file = std::move(existing.value());
  }

  // A record past the end, or none given, is added; the new record's
  // trailer is empty.
  const int64_t count = sf::recordCountOfSize(static_cast<int64_t>(file.size()));
  const bool append = n == 0 || n > count;
  // A number past the end is pulled back to the next free record, so no gap arises: with 3
  // records, asking for 10 adds record 4. This also tames the huge value that stands for an
  // overlong number before it is used as a size below.
  if (append) n = count + 1;
  // The added bytes are zero, which leaves everything after the new record's image empty. It must
  // come before the copy, which writes into this space.
  if (append) file.resize(static_cast<size_t>(n) * sf::kRecordSize, 0);
  // Copies the image alone, so a replaced record keeps its trailer. Record 4 starts at 3 * 4070 =
  // 12210.
  std::memcpy(file.data() + (n - 1) * sf::kRecordSize, pic.image.data(), pic.image.size());

  noteImported(a.art, pic);
  // The whole file is written again, even when one record changed. The notes above have been
  // printed by then, also if this write fails.
  if (int st = writeOutput(a.file, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())))
    return st;
  note(a.art + " is record " + std::to_string(n) + " of " + a.file + (append ? " (added)" : " (its image replaced)"));
  return 0;
}

}  // namespace mentool

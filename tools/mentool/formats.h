// The formats of export and import, one row each: a new format is a row in
// formats.cpp. The command line's help and the messages that list formats
// are built from this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "tools/mentool/commands.h"
#include "tools/mentool/encoding.h"
#include "tools/mentool/image.h"
#include "tools/mentool/psf.h"

namespace mentool {

// What an export needs besides the record, made once before the first.
struct ExportContext {
  const ExportArgs& args;
  std::string titleCp437;  // .ans: the SAUCE title
  Font font;               // .png
};

// Checks the arguments for the format and fills the context; an error's
// message ends the export with exit status 2.
using ExportPrepare = pc::Result<void> (*)(ExportContext& c);
// One record's bytes, or the error that ends the export with exit status 1.
// label names the record in notes.
using Exporter = pc::Result<std::string> (*)(const ExportContext& c, const Image& im, const std::string& label);
// The screen read from a file's bytes, or why it cannot be read.
using Importer = pc::Result<Imported> (*)(std::string_view art, Encoding encoding);

struct Format {
  const char* extension;                  // without the dot, lower case
  std::vector<const char*> aliases;       // other extensions of the same format
  const char* description;                // for export's help, or nullptr
  std::vector<const char*> exportOptions; // the export options that apply
  ExportPrepare prepare;                  // nullptr: nothing to check
  Exporter exporter;
  Importer importer;                      // nullptr: not read
  std::vector<const char*> importOptions; // the import options that apply
};

const std::vector<Format>& formats();

// The row of an extension (without the dot, any case) or of a file name's
// extension; nullptr when it names none of ours.
const Format* findFormat(const std::string& extOrName, bool isName);

// "ans, bin, xb": the extensions of every format (importable only: those
// read), separated by ", " with last before the final one.
std::string formatList(bool importable, const char* last = ", ", const char* dot = "");

// ".ans (ANSI art with SAUCE), .bin, ... or .png": export's help.
std::string describedFormats();

}  // namespace mentool

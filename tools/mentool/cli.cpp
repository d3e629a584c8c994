#include "tools/mentool/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tools/mentool/commands.h"
#include "tools/mentool/formats.h"

namespace mentool {

namespace {

const char* kUsage =
    "usage: mentool compile SOURCE OUT.MEN\n"
    "       mentool decompile IN.MEN SOURCE\n"
    "       mentool show FILE.MEN [N] [--all] [--truecolor] [--color=auto|always|never]\n"
    "       mentool export FILE.MEN N OUT [--format EXT] [options]\n"
    "       mentool export FILE.MEN --all DIR --format EXT [options]\n"
    "       mentool import ART FILE.MEN [N] [--format EXT] [--encoding cp437|utf8|auto]\n"
    "(- for standard input or output; mentool COMMAND --help for each command)\n";

// An argument such as -3 is a record number, which CLI11 would take for an
// option: refused here with a message that says what is wrong with it. The
// value of an option that takes one (--title -5) is not a record number.
bool negativeRecordNumber(int argc, char** argv, std::string& arg) {
  // Starts after the command name, so the argument before the current one can be looked at without
  // a bounds check.
  for (int i = 2; i < argc; ++i) {
    const std::string s = argv[i];
    if (s == "--") break;
    const std::string before = argv[i - 1];
    // These options take their value from the next argument, so that value is passed over. An
    // option added with a separate value needs its name here too, or a negative number given to it
    // is refused as a record.
    if (before == "--title" || before == "--font" || before == "--scale" || before == "--format" ||
        before == "--all" || before == "--color" || before == "--columns" || before == "--encoding")
      continue;
    // A lone - stands for standard input or output and is too short to match; -3 matches, while
    // -3x has a character that is not a digit and is left to CLI11.
    if (s.size() >= 2 && s[0] == '-' && s.find_first_not_of("0123456789", 1) == std::string::npos) {
      arg = s;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// The subcommands and what they fill in.
struct Commands {
  std::string in, out;
  CLI::App* compile = nullptr;
  CLI::App* decompile = nullptr;
  ShowArgs sh;
  CLI::App* show = nullptr;
  ExportArgs ex;
  CLI::App* exp = nullptr;
  CLI::Option* title = nullptr;
  CLI::Option* columns = nullptr;
  std::vector<CLI::Option*> formatOptions;  // those that apply to some formats only
  ImportArgs im;
  CLI::App* imp = nullptr;
  CLI::Option* encoding = nullptr;
};

void addSourceCommands(CLI::App& app, Commands& c) {
  c.compile = app.add_subcommand("compile", "Compile a screen-file source into a .MEN file");
  c.compile->add_option("SOURCE", c.in, "the source (screens/FORMAT.md), - for standard input")->required();
  c.compile->add_option("OUT.MEN", c.out, "the screen file to write, - for standard output")->required();
  c.decompile = app.add_subcommand("decompile", "Write the source of a .MEN file");
  c.decompile->add_option("IN.MEN", c.in, "the screen file, - for standard input")->required();
  c.decompile->add_option("SOURCE", c.out, "the source to write, - for standard output")->required();
}

void addShowCommand(CLI::App& app, Commands& c) {
  ShowArgs& sh = c.sh;
  c.show = app.add_subcommand("show", "Draw a record in the terminal (UTF-8 and SGR colours)");
  c.show->add_option("FILE.MEN", sh.file, "the screen file")->required();
  c.show->add_option("N", sh.record, "the record, from 1 (default 1)");
  c.show->add_flag("--all", sh.all, "every record, one after another");
  c.show->add_flag("--truecolor", sh.truecolor, "the exact VGA colours as 24-bit colour");
  c.show->add_flag("--ice", sh.ice, "the blink bit as a bright background");
  c.show->add_option("--color", sh.colour, "auto (colour on a terminal without NO_COLOR), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
}

void addExportCommand(CLI::App& app, Commands& c) {
  ExportArgs& ex = c.ex;
  CLI::App* exp = c.exp = app.add_subcommand("export", "Write a record as " + describedFormats());
  // One list takes one to three values because the number depends on the form: FILE.MEN N OUT, or
  // FILE.MEN alone when --all names a directory.
  exp->add_option("FILE.MEN N OUT", ex.positional, "the screen file, the record (from 1) and the output file")
      ->expected(1, 3);
  exp->add_option("--all", ex.allDir, "every record into DIR/N.EXT (N zero-padded)")->type_name("DIR");
  exp->add_option("--format", ex.format, formatList(false, " or ") + " (default: OUT's extension)")->type_name("EXT");
  // In the order of the help; a braced list is made from left to right.
  c.formatOptions = {
      c.title = exp->add_option("--title", ex.title, ".ans: the SAUCE title; .html: the page title"),
      exp->add_flag("--ice", ex.ice, "the blink bit means bright background (.ans, .xb: the flag; .txt, .html, .png: drawn so)"),
      exp->add_flag("--blink", ex.blink, ".html: blinking cells blink"),
      exp->add_flag("--truecolor", ex.truecolor, ".txt: 24-bit colour"),
      exp->add_flag("--uncompressed", ex.uncompressed, ".xb: without run-length compression"),
      exp->add_option("--font", ex.font, ".png: a PSF font (.psf or .psf.gz) instead of the console's 8x16"),
      exp->add_option("--scale", ex.scale, ".png: each pixel as SCALE x SCALE (2: 1280 x 800)"),
      c.columns = exp->add_option(
          "--columns", ex.columns,
          ".png: 9 draws 9-pixel cells as the VGA does (0xC0-0xDF repeat their 8th column); .ans, .xb: the SAUCE letter spacing (8 or 9)"),
      exp->add_flag("--sauce", ex.sauce, ".bin: a SAUCE record after the pairs (binary text, 80 columns)"),
  };
}

void addImportCommand(CLI::App& app, Commands& c) {
  ImportArgs& im = c.im;
  c.imp = app.add_subcommand("import", "Read ANSI art (" + formatList(true, ", ", ".") + ") into a record of a .MEN file");
  c.imp->add_option("ART", im.art, "the art file, - for standard input (then give --format)")->required();
  c.imp->add_option("FILE.MEN", im.file, "the screen file (created when missing)")->required();
  c.imp->add_option("N", im.record, "the record to replace; past the end or left out: a new record at the end");
  c.imp->add_option("--format", im.format, formatList(true, " or ") + " (default: ART's extension)")->type_name("EXT");
  // The option is kept so that run can tell an encoding given by the user from the default already
  // in the field.
  c.encoding = c.imp->add_option(
      "--encoding", im.encoding,
      ".ans: the text's encoding: cp437, utf8 or auto (default: UTF-8 when the text is UTF-8 in code page 437's characters)");
}

// What the parse leaves to say: the exit status of a refusal, help or the
// version, or -1 to go on.
int parse(CLI::App& app, int argc, char** argv) {
  // An argument that starts with - is left to CLI11, so --help and --version work without a
  // command. The empty filter in the loop below makes get_subcommands list the declared commands,
  // not just the parsed ones.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == argv[1];
    if (!known) {
      std::cerr << "mentool: unknown command '" << argv[1] << "'\n" << kUsage;
      return 2;
    }
  }
  std::string negative;
  if (argc > 2 && negativeRecordNumber(argc, argv, negative)) {
    std::cerr << "mentool: record number " << negative << " is not valid: records are numbered from 1\n";
    return 2;
  }
  // CLI11 reports help and version requests as exceptions derived from ParseError, so their
  // handlers must come before the general one; otherwise --help would end as an error with status
  // 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "mentool: " << e.what() << "\n" << kUsage;
    return 2;
  }
  // Exit statuses are 0 or more, so -1 cannot be mistaken for one.
  return -1;
}

// Runs show, export or import, whichever was parsed.
int run(Commands& c) {
  if (c.show->parsed()) {
    // Whether standard output is a terminal is found out here and passed on, for the auto setting
    // of --color.
    c.sh.stdoutIsTerminal = ::isatty(1) == 1;
    return runShow(c.sh);
  }
  if (c.exp->parsed()) {
    // The count tells an option that was written from one left at its default, even when both have
    // the same value.
    c.ex.titleGiven = c.title->count() > 0;
    c.ex.columnsGiven = c.columns->count() > 0;
    // The names of the format-specific options that were used are collected, so that the export
    // can compare them with the chosen format.
    for (CLI::Option* o : c.formatOptions)
      if (o->count() > 0) c.ex.optionsGiven.push_back(o->get_name());
    return runExport(c.ex);
  }
  c.im.encodingGiven = c.encoding->count() > 0;
  return runImport(c.im);
}

}  // namespace

bool handleCommandLine(int argc, char** argv, int& status) {
  CLI::App app{"mentool: screen files (.MEN) to and from their sources, the terminal, pictures, web pages and ANSI art."};
  app.name("mentool");
  app.set_version_flag("--version", std::string("mentool (pcport) ") + pc::kVersion);
  app.require_subcommand(1);
  app.get_formatter()->label("Usage", "usage");
  // CLI11 keeps references to these fields and writes to them during the parse, so the object has
  // to stay in place until the parse is over.
  Commands c;
  addSourceCommands(app, c);
  addShowCommand(app, c);
  addExportCommand(app, c);
  addImportCommand(app, c);
  // The assignment is part of the test: 0 or more means that help, the version or a refusal has
  // finished the run.
  if ((status = parse(app, argc, argv)) >= 0) return true;
  if (c.compile->parsed() || c.decompile->parsed()) return false;
  status = run(c);
  return true;
}

}  // namespace mentool

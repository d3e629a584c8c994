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
  for (int i = 2; i < argc; ++i) {
    const std::string s = argv[i];
    if (s == "--") break;
    const std::string before = argv[i - 1];
    if (before == "--title" || before == "--font" || before == "--scale" || before == "--format" ||
        before == "--all" || before == "--color" || before == "--columns" || before == "--encoding")
      continue;
    if (s.size() >= 2 && s[0] == '-' && s.find_first_not_of("0123456789", 1) == std::string::npos) {
      arg = s;
      return true;
    }
  }
  return false;
}

}  // namespace

bool handleCommandLine(int argc, char** argv, int& status) {
  CLI::App app{"mentool: screen files (.MEN) to and from their sources, the terminal, pictures, web pages and ANSI art."};
  app.name("mentool");
  app.set_version_flag("--version", std::string("mentool (pcport) ") + pc::kVersion);
  app.require_subcommand(1);
  app.get_formatter()->label("Usage", "usage");

  std::string in, out;
  CLI::App* compile = app.add_subcommand("compile", "Compile a screen-file source into a .MEN file");
  compile->add_option("SOURCE", in, "the source (screens/FORMAT.md), - for standard input")->required();
  compile->add_option("OUT.MEN", out, "the screen file to write, - for standard output")->required();
  CLI::App* decompile = app.add_subcommand("decompile", "Write the source of a .MEN file");
  decompile->add_option("IN.MEN", in, "the screen file, - for standard input")->required();
  decompile->add_option("SOURCE", out, "the source to write, - for standard output")->required();

  ShowArgs sh;
  CLI::App* show = app.add_subcommand("show", "Draw a record in the terminal (UTF-8 and SGR colours)");
  show->add_option("FILE.MEN", sh.file, "the screen file")->required();
  show->add_option("N", sh.record, "the record, from 1 (default 1)");
  show->add_flag("--all", sh.all, "every record, one after another");
  show->add_flag("--truecolor", sh.truecolor, "the exact VGA colours as 24-bit colour");
  show->add_flag("--ice", sh.ice, "the blink bit as a bright background");
  show->add_option("--color", sh.colour, "auto (colour on a terminal without NO_COLOR), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));

  ExportArgs ex;
  CLI::App* exp = app.add_subcommand(
      "export", "Write a record as " + describedFormats());
  exp->add_option("FILE.MEN N OUT", ex.positional, "the screen file, the record (from 1) and the output file")
      ->expected(1, 3);
  exp->add_option("--all", ex.allDir, "every record into DIR/N.EXT (N zero-padded)")->type_name("DIR");
  exp->add_option("--format", ex.format, formatList(false, " or ") + " (default: OUT's extension)")->type_name("EXT");
  CLI::Option* title = exp->add_option("--title", ex.title, ".ans: the SAUCE title; .html: the page title");
  CLI::Option* ice = exp->add_flag("--ice", ex.ice, "the blink bit means bright background (.ans, .xb: the flag; .txt, .html, .png: drawn so)");
  CLI::Option* blink = exp->add_flag("--blink", ex.blink, ".html: blinking cells blink");
  CLI::Option* tc = exp->add_flag("--truecolor", ex.truecolor, ".txt: 24-bit colour");
  CLI::Option* unc = exp->add_flag("--uncompressed", ex.uncompressed, ".xb: without run-length compression");
  CLI::Option* font = exp->add_option("--font", ex.font, ".png: a PSF font (.psf or .psf.gz) instead of the console's 8x16");
  CLI::Option* scale = exp->add_option("--scale", ex.scale, ".png: each pixel as SCALE x SCALE (2: 1280 x 800)");
  CLI::Option* columns = exp->add_option(
      "--columns", ex.columns,
      ".png: 9 draws 9-pixel cells as the VGA does (0xC0-0xDF repeat their 8th column); .ans, .xb: the SAUCE letter spacing (8 or 9)");
  CLI::Option* sauce = exp->add_flag("--sauce", ex.sauce, ".bin: a SAUCE record after the pairs (binary text, 80 columns)");

  ImportArgs im;
  CLI::App* imp = app.add_subcommand("import", "Read ANSI art (" + formatList(true, ", ", ".") + ") into a record of a .MEN file");
  imp->add_option("ART", im.art, "the art file, - for standard input (then give --format)")->required();
  imp->add_option("FILE.MEN", im.file, "the screen file (created when missing)")->required();
  imp->add_option("N", im.record, "the record to replace; past the end or left out: a new record at the end");
  imp->add_option("--format", im.format, formatList(true, " or ") + " (default: ART's extension)")->type_name("EXT");
  CLI::Option* encoding = imp->add_option(
      "--encoding", im.encoding,
      ".ans: the text's encoding: cp437, utf8 or auto (default: UTF-8 when the text is UTF-8 in code page 437's characters)");

  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == argv[1];
    if (!known) {
      std::cerr << "mentool: unknown command '" << argv[1] << "'\n" << kUsage;
      status = 2;
      return true;
    }
  }
  std::string negative;
  if (argc > 2 && negativeRecordNumber(argc, argv, negative)) {
    std::cerr << "mentool: record number " << negative << " is not valid: records are numbered from 1\n";
    status = 2;
    return true;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    status = app.exit(e);
    return true;
  } catch (const CLI::CallForAllHelp& e) {
    status = app.exit(e);
    return true;
  } catch (const CLI::CallForVersion& e) {
    status = app.exit(e);
    return true;
  } catch (const CLI::ParseError& e) {
    std::cerr << "mentool: " << e.what() << "\n" << kUsage;
    status = 2;
    return true;
  }
  if (compile->parsed() || decompile->parsed()) return false;

  if (show->parsed()) {
    sh.stdoutIsTerminal = ::isatty(1) == 1;
    status = runShow(sh);
  } else if (exp->parsed()) {
    ex.titleGiven = title->count() > 0;
    ex.columnsGiven = columns->count() > 0;
    for (CLI::Option* o : {title, ice, blink, tc, unc, font, scale, columns, sauce})
      if (o->count() > 0) ex.optionsGiven.push_back(o->get_name());
    status = runExport(ex);
  } else {
    im.encodingGiven = encoding->count() > 0;
    status = runImport(im);
  }
  return true;
}

}  // namespace mentool

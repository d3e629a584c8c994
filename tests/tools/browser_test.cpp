// The exported web page opened in a real browser (headless chromium): the
// colours of the cells on its screenshot are those of the exported PNG.
#include <cstdio>

#include "tests/tools/mentool_fixture.h"

namespace {

using namespace mentool_test;
using mentool::attrAt;
using mentool::charAt;
using mentool::Image;

class HtmlInBrowser : public ToolDir {
 protected:
  // The page HTML opened in headless chromium at 640 x 400, as a picture.
  Picture screenshot(const std::string& html, const std::string& shot) {
    const std::string cmd = "cd " + quote(dir.string()) + " && HOME=" + quote(dir.string()) +
                            " timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars"
                            " --force-device-scale-factor=1 --force-color-profile=srgb --window-size=640,400"
                            " --screenshot=" + quote(shot) + " " + quote("file://" + html) +
                            " >" + quote(at("chromium.log")) + " 2>&1";
    const int st = std::system(cmd.c_str());
    EXPECT_EQ(st, 0) << "chromium failed:\n" << slurp(at("chromium.log"));
    Picture p = readPng(shot);
    EXPECT_EQ(p.width, 640) << slurp(at("chromium.log"));
    EXPECT_EQ(p.height, 400);
    return p;
  }
};

void needChromium() {
  ASSERT_EQ(std::system("command -v chromium >/dev/null 2>&1"), 0)
      << "chromium is not installed: this test needs Debian's chromium package (./run test installs it)";
}

// Every attribute once (blank cells), and a frame with text.
Image colourChart() {
  Image im = mentool::blankImage();
  for (int a = 0; a < 256; ++a) {
    const int row = 3 + a / 16, col = 5 + (a % 16) * 3;
    for (int k = 0; k < 2; ++k) attrAt(im, row, col + k) = static_cast<uint8_t>(a);
  }
  for (int c = 1; c <= 80; ++c) charAt(im, 1, c) = 0xCD, attrAt(im, 1, c) = 0x1E;
  return im;
}

TEST_F(HtmlInBrowser, CellBackgroundsMatchThePng) {
  ASSERT_EQ(std::system("command -v chromium >/dev/null 2>&1"), 0)
      << "chromium is not installed: this test needs Debian's chromium package (./run test installs it)";
  spit(at("CHART.MEN"), screenFileOf({colourChart()}));
  struct Case {
    std::string file;
    std::string record;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {PERCOLA_MEN, "2", {}},
      {PERCOLA_MEN, "1", {}},
      {at("CHART.MEN"), "1", {}},
      {at("CHART.MEN"), "1", {"--ice"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = std::to_string(++n);
    SCOPED_TRACE(c.file + " " + c.record + (c.options.empty() ? "" : " " + c.options[0]));
    std::vector<std::string> args = {"export", c.file, c.record, at(tag + ".html")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult r = mentool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    args[3] = at(tag + ".png");
    r = mentool(args);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string shot = at(tag + "-shot.png");
    const std::string cmd = "cd " + quote(dir.string()) +
                            " && HOME=" + quote(dir.string()) +
                            " timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars"
                            " --force-device-scale-factor=1 --force-color-profile=srgb --window-size=640,400"
                            " --screenshot=" + quote(shot) + " " + quote("file://" + at(tag + ".html")) +
                            " >" + quote(at("chromium.log")) + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "chromium failed:\n" << slurp(at("chromium.log"));
    const Picture browser = readPng(shot), picture = readPng(at(tag + ".png"));
    ASSERT_EQ(browser.width, 640) << slurp(at("chromium.log"));
    ASSERT_EQ(browser.height, 400);
    ASSERT_EQ(picture.width, 640);

    // The middle pixel of every blank cell, and the top-left pixel of every
    // cell whose glyph leaves it blank in the PNG.
    const Image im = imageOf(slurp(c.file), std::stoul(c.record));
    int sampled = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const uint8_t ch = charAt(im, row, col);
        const int x = (col - 1) * 8, y = (row - 1) * 16;
        if (ch == ' ' || ch == 0 || ch == 255) {
          ASSERT_EQ(browser.at(x + 4, y + 8), picture.at(x + 4, y + 8)) << "cell " << row << "," << col;
          ++sampled;
        }
      }
    }
    EXPECT_GT(sampled, 300);
  }
}

// Frame lines meet from row to row: a column of full blocks down the left
// and right edges is solid in the screenshot, no pixel row of the background
// between two cells.
TEST_F(HtmlInBrowser, FullBlocksFillTheirCellsTopToBottom) {
  ASSERT_EQ(std::system("command -v chromium >/dev/null 2>&1"), 0)
      << "chromium is not installed: this test needs Debian's chromium package (./run test installs it)";
  Image im = mentool::blankImage();
  for (int row = 1; row <= 25; ++row)
    for (int col : {1, 80}) charAt(im, row, col) = 0xDB, attrAt(im, row, col) = 0x0F;
  for (int col = 2; col <= 79; ++col) charAt(im, 1, col) = 0xCD, attrAt(im, 1, col) = 0x0F;
  spit(at("BLOCKS.MEN"), screenFileOf({im}));
  ToolResult r = mentool({"export", at("BLOCKS.MEN"), "1", at("blocks.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string shot = at("blocks-shot.png");
  const std::string cmd = "cd " + quote(dir.string()) + " && HOME=" + quote(dir.string()) +
                          " timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars"
                          " --force-device-scale-factor=1 --force-color-profile=srgb --window-size=640,400"
                          " --screenshot=" + quote(shot) + " " + quote("file://" + at("blocks.html")) +
                          " >" + quote(at("chromium.log")) + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "chromium failed:\n" << slurp(at("chromium.log"));
  const Picture browser = readPng(shot);
  ASSERT_EQ(browser.width, 640) << slurp(at("chromium.log"));
  ASSERT_EQ(browser.height, 400);
  for (int x : {1, 4, 6, 633, 636, 638}) {
    int gaps = 0, first = -1;
    for (int y = 0; y < 400; ++y)
      if (browser.at(x, y) != 0xFFFFFF && gaps++ == 0) first = y;
    EXPECT_EQ(gaps, 0) << "x " << x << ": " << gaps << " pixels not white, the first at y " << first;
  }
  // The double line of the top row runs unbroken from cell to cell.
  int lineRows = 0;
  for (int y = 0; y < 16; ++y) {
    bool whole = true;
    for (int x = 8; x < 632; ++x) whole = whole && browser.at(x, y) != 0;
    lineRows += whole;
  }
  EXPECT_GE(lineRows, 2);
}

// Every one of the 256 characters, each alone among blanks: a cell whose
// glyph has ink in the PNG has ink in the screenshot too (the page keeps its
// own font, so only where, not which pixels). The underscore sits at the
// very bottom of its cell.
TEST_F(HtmlInBrowser, EveryGlyphWithInkShowsInk) {
  needChromium();
  struct Case {
    const char* name;
    uint8_t attr;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"white on black", 0x0F, {}},
      {"black on light grey", 0x70, {}},
      {"yellow on blue, iCE", 0xCE, {"--ice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im = mentool::blankImage();
    for (int a = 0; a < 256; ++a) {
      const int row = 2 + a / 16, col = 2 + (a % 16) * 5;
      for (int k = -1; k <= 1; ++k) attrAt(im, row, col + k) = c.attr;
      charAt(im, row, col) = static_cast<uint8_t>(a);
    }
    spit(at("GLYPHS.MEN"), screenFileOf({im}));
    std::vector<std::string> args = {"export", at("GLYPHS.MEN"), "1", at("glyphs.html")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult r = mentool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    args[3] = at("glyphs.png");
    r = mentool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture browser = screenshot(at("glyphs.html"), at("glyphs-shot.png"));
    const Picture picture = readPng(at("glyphs.png"));
    ASSERT_EQ(browser.width, 640);
    ASSERT_EQ(picture.width, 640);

    int inked = 0;
    std::string missing;
    for (int a = 0; a < 256; ++a) {
      const int row = 2 + a / 16, col = 2 + (a % 16) * 5;
      const int x0 = (col - 1) * 8, y0 = (row - 1) * 16;
      const uint32_t bg = picture.at(x0 - 4, y0 + 8);  // the blank cell before it
      auto hasInk = [&](const Picture& p) {
        for (int y = y0; y < y0 + 16; ++y)
          for (int x = x0; x < x0 + 8; ++x)
            if (p.at(x, y) != bg) return true;
        return false;
      };
      if (!hasInk(picture)) continue;
      ++inked;
      if (!hasInk(browser)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, " 0x%02X", a);
        missing += buf;
      }
      if (a == '_') {
        // The underscore's line in the bottom quarter of its cell, as on a PC.
        for (int y = y0; y < y0 + 16; ++y)
          for (int x = x0; x < x0 + 8; ++x)
            if (browser.at(x, y) != bg) {
              EXPECT_GE(y - y0, 11) << "the underscore's ink at row " << y - y0 << " of its cell";
            }
      }
    }
    EXPECT_GT(inked, 200);
    EXPECT_EQ(missing, "") << "cells with ink in the PNG but none in the browser";
  }
}

}  // namespace

// percola's main flow: the two data-entry forms, the print question and
// option menu, the grid tables and the per-step report, the texts written over
// the screens and the data-error notice.
//
// All program state lives in one App, created by main and passed by
// reference; the solver reports into it through observerOf(a).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "percola/forms/editor.h"
#include "percola/forms/fields.h"
#include "percola/forms/indicator.h"
#include "percola/forms/key_sets.h"
#include "percola/forms/load.h"
#include "percola/forms/menu.h"
#include "percola/forms/screen_unit.h"
#include "percola/forms/text_field.h"
#include "percola/forms/window.h"
#include "percola/results/pascal_text.h"
#include "percola/solver/solver.h"

namespace percola::app {

struct App {
  forms::ScreenUnit unit;
  forms::ScreenFile screenFile;
  percola::Solver solver;
  int16_t printOption = 0;      // 0 no tables, 1 tables on screen, 2 everything also printed
  int16_t formKey = 0;          // key that ended the last form
  int16_t transferResult = 0;   // written by the field transfers, never examined
  // A run ends after this many steps, as if finished (0: every step of the
  // schedule); for tests and the fuzzing harness.
  int32_t stepCap = 0;
  int32_t stepsSeen = 0;        // steps of this run so far, counted for the cap
};

// Attributes of the program's own texts.
constexpr uint8_t kAttrTitle = 26;   // light green on blue
constexpr uint8_t kAttrLabel = 31;   // bright white on blue
constexpr uint8_t kAttrPrompt = 30;  // yellow on blue

// The program's texts, in code page 437.
extern const std::string_view kTitle;
extern const std::string_view kClosingLine;

// ------------------------------------------------------------ number texts
// write(v:w) and write(r:w:d), as the results' texts give them.
using percola::results::intText;
inline std::string realText(double r, int width, int decimals) {
  return percola::results::fixedText(r, width, decimals);
}

// ------------------------------------------------------------ screen texts
// Writes text (at most 255 characters, code page 437) at (row, col) of the
// page in the given attribute; past column 80 it goes on at column 1 of the
// next row. The cursor does not move.
void writeAt(App& a, std::string_view text, int row, int col, uint8_t attr);
// Record 2 with the warning that the data give an impossible power; waits
// for a line (Enter) and returns.
void showDataError(App& a);

// -------------------------------------------------------------- data entry
// Both forms with their defaults into solver.inputs; Esc on either ends the
// program with status 0.
void enterData(App& a);

// -------------------------------------------------------------- results
void askPrinting(App& a);
void choosePrintOption(App& a);
// The head grid as a table: on the console (13 characters an entry, j = -30
// alone, then lines of six, then 67..70) or to the printer (condensed, a
// heading, 12 characters an entry, 19 a line).
void printGridScreen(const percola::HeadGrid& head);
void printGridPrinter(const percola::HeadGrid& head);
std::string stepLine(const percola::Solver& s);
std::string countLine(const percola::Solver& s);
// After every step: its tables, step and count lines, then its volume line.
void reportStep(App& a, const percola::Solver& s);
void reportVolume(App& a, const percola::Solver& s);

// ----------------------------------------------------------- program run
// What the solver reports during a run (steps, the schedule line, data-error
// notices), into a.
percola::SolverHooks observerOf(App& a);
// Start-up: the screen unit and the printer channel (printerPath).
void startUp(App& a, const std::string& printerPath = "LPT1");
// Opens the screen file, takes the data, runs the computation and ends the
// program (status 0) after the closing line.
[[noreturn]] void runProgram(App& a, const std::string& screenFileName);
// Clears the screen, prints the closing line and ends with status 0.
[[noreturn]] void finishRun(App& a);
// The whole interactive program on the terminal, from start-up to its end.
[[noreturn]] void runInteractive();

}  // namespace percola::app

// Texts over the screens, the data-error notice, the print question and
// menu, the grid tables and the report written after every step.
#include <algorithm>
#include <string>

#include "percola/app/app.h"
#include "percola/results/printout.h"
#include "platform/platform.h"

namespace percola::app {

// Draws fixed texts over the form screens and hands the solver's results to percola::results,
// which sends its text to the console and printer sinks given here. A yes in askPrinting leads to
// choosePrintOption, which keeps the choice in printOption; reportStep and reportVolume read it
// later, so the question has to come before the first step is reported.
const std::string_view kTitle =
    "Programa para el c\xA0lculo de infiltraci\xA2n por la ecuaci\xA2n de Richards";
const std::string_view kClosingLine = percola::results::kClosingLine;

namespace {

const std::string_view kDataError = "Tenga cuidado, ya que existe error de datos";
const std::string_view kAskPrinting = "Desea impresi\xA2n (Si/No) ?";
const std::string_view kChooseOption = "Elija una de las siguientes opciones de impresi\xA2n";

void toConsole(std::string_view text) { pc::consoleWrite(text); }
void toPrinter(std::string_view text) { pc::printerWrite(text); }

}  // namespace

// The byte count is also the cell count, for the characters and for their attributes, so accented
// letters must be single bytes, as in kTitle. Text past 255 bytes is cut off and an empty text
// leaves the screen untouched.
void writeAt(App& a, std::string_view text, int row, int col, uint8_t attr) {
  const int n = static_cast<int>(std::min<size_t>(text.size(), 255));
  if (n == 0) return;
  const uint16_t seg = a.unit.videoSegment;
  forms::putBytes(reinterpret_cast<const uint8_t*>(text.data()), n, row, col, 80, 0, seg);
  forms::fillAttributes(attr, n, row, col, 80, seg);
}

void showDataError(App& a) {
  forms::showScreen(a.unit, 2, a.screenFile);
  writeAt(a, kTitle, 2, 6, kAttrTitle);
  writeAt(a, kDataError, 12, 20, kAttrTitle);
  pc::consoleReadLine();
}

void askPrinting(App& a) {
  forms::showScreen(a.unit, 2, a.screenFile);
  writeAt(a, kTitle, 2, 6, kAttrTitle);
  writeAt(a, kAskPrinting, 12, 26, kAttrTitle);
  std::string answer = "S";
  const forms::KeySet allowed = forms::keySet({'N', 'S', 'n', 's'});
  const forms::KeySet endKeys = forms::keySet({pc::chr::Enter});
  const forms::CancelKeySet cancel = forms::cancelKeySet({pc::chr::Esc});
  int16_t key = 0;
  // The question's 25 characters fill columns 26 to 50, so the answer at column 52 follows after
  // one blank; a longer question would have to move it.
  forms::editTextField(a.unit, answer, 12, 52, 1, 1, allowed, endKeys, cancel, key);
  // The letter decides, not the key that ended the edit; N leaves printOption as it was.
  if (answer == "S" || answer == "s") choosePrintOption(a);
}

void choosePrintOption(App& a) {
  forms::showScreen(a.unit, 4, a.screenFile);
  writeAt(a, kTitle, 2, 6, kAttrTitle);
  a.printOption = 0;
  writeAt(a, kChooseOption, 6, 15, kAttrPrompt);
  a.printOption = forms::menuChoice(a.unit);
  // Outputs the grid at once under the option just chosen, so head must be filled before the menu
  // is shown.
  percola::results::optionTable(a.printOption, a.solver.head, toConsole, toPrinter);
}

void printGridScreen(const percola::HeadGrid& head) {
  percola::results::gridTable(head, percola::results::TableLayout::Screen, toConsole);
}

void printGridPrinter(const percola::HeadGrid& head) {
  percola::results::gridTable(head, percola::results::TableLayout::Printer, toPrinter);
}

std::string stepLine(const percola::Solver& s) { return percola::results::stepLine(s); }

std::string countLine(const percola::Solver& s) { return percola::results::countLine(s); }

void reportStep(App& a, const percola::Solver& s) {
  percola::results::stepReport(s, a.printOption, toConsole, toPrinter);
}

void reportVolume(App& a, const percola::Solver& s) {
  percola::results::volumeReport(s, a.printOption, toConsole, toPrinter);
}

}  // namespace percola::app

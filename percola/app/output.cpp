// Texts over the screens, the data-error notice, the print question and
// menu, the grid tables and the report written after every step.
#include <algorithm>
#include <string>

#include "percola/app/app.h"
#include "platform/platform.h"

namespace app {

const std::string_view kTitle =
    "Programa para el c\xA0lculo de infiltraci\xA2n por la ecuaci\xA2n de Richards";
const std::string_view kClosingLine = "TERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION";

namespace {

constexpr std::string_view kCrLf = "\r\n";

const std::string_view kDataError = "Tenga cuidado, ya que existe error de datos";
const std::string_view kAskPrinting = "Desea impresi\xA2n (Si/No) ?";
const std::string_view kChooseOption = "Elija una de las siguientes opciones de impresi\xA2n";
const std::string_view kTableHeading = "IMPRESION DE RESULTADOS DE LA MATRIZ";

void gridTableFor(int16_t option, const percola::HeadGrid& head) {
  if (option == 1) printGridScreen(head);
  if (option == 2) printGridPrinter(head);
}

}  // namespace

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
  forms::editTextField(a.unit, answer, 12, 52, 1, 1, allowed, endKeys, cancel, key);
  if (answer == "S" || answer == "s") choosePrintOption(a);
}

void choosePrintOption(App& a) {
  forms::showScreen(a.unit, 4, a.screenFile);
  writeAt(a, kTitle, 2, 6, kAttrTitle);
  a.printOption = 0;
  writeAt(a, kChooseOption, 6, 15, kAttrPrompt);
  a.printOption = forms::menuChoice(a.unit);
  gridTableFor(a.printOption, a.solver.head);
}

void printGridScreen(const percola::HeadGrid& head) {
  std::string line;
  for (int i = percola::kMinI; i <= percola::kMaxI; ++i) {
    for (int j = percola::kMinJ; j <= percola::kMaxJ; ++j) {
      line += intText(i, 3);
      line += intText(j, 3);
      line += realText(head(i, j), 7, 3);
      if (j % 6 == 0) {
        line += kCrLf;
        pc::consoleWrite(line);
        line.clear();
      }
    }
    line += kCrLf;
    pc::consoleWrite(line);
    line.clear();
  }
}

void printGridPrinter(const percola::HeadGrid& head) {
  std::string text = "\x0F";
  text += kCrLf;
  text += kCrLf;
  text += std::string(50 - kTableHeading.size(), ' ');
  text += kTableHeading;
  text += kCrLf;
  pc::printerWrite(text);
  std::string line;
  for (int i = percola::kMinI; i <= percola::kMaxI; ++i) {
    int16_t counter = 0;
    for (int j = percola::kMinJ; j <= percola::kMaxJ; ++j) {
      line += intText(i, 2);
      line += ',';
      line += intText(j, 3);
      line += realText(head(i, j), 6, 2);
      ++counter;
      if (counter % 19 == 0) {
        line += kCrLf;
        pc::printerWrite(line);
        line.clear();
      }
    }
    line += kCrLf;
    pc::printerWrite(line);
    line.clear();
  }
}

std::string stepLine(const percola::Solver& s) {
  std::string t = "DIFERENCIAL DE TIEMPO NO.   ";
  t += intText(s.stepNumber);
  t += "   DT = ";
  t += intText(s.timeStep, 5);
  t += kCrLf;
  return t;
}

std::string countLine(const percola::Solver& s) {
  std::string t = "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION ";
  t += intText(s.stepNumber);
  t += kCrLf;
  return t;
}

void reportStep(App& a, const percola::Solver& s) {
  const int16_t option = a.printOption;
  const bool toPrinter = option == 2;
  if (s.stepNumber == 1) {
    gridTableFor(option, s.head);
    pc::consoleWrite(stepLine(s));
    if (toPrinter) pc::printerWrite(stepLine(s));
  }
  // The ends of the periods: running sums of the step counts, in 16 bits.
  const int16_t p1 = s.periodSteps[0];
  const int16_t p2 = static_cast<int16_t>(p1 + s.periodSteps[1]);
  const int16_t p3 = static_cast<int16_t>(p2 + s.periodSteps[2]);
  const bool ends[] = {s.stepNumber == p1, s.stepNumber == p2, s.stepNumber == p3,
                       s.stepNumber == s.totalSteps};
  for (bool end : ends) {
    if (!end) continue;
    gridTableFor(option, s.head);
    if (toPrinter) pc::printerWrite(stepLine(s));
  }
  if (toPrinter) pc::printerWrite(countLine(s));
  pc::consoleWrite(countLine(s));
}

}  // namespace app

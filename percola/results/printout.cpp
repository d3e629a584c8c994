/*
 * Formats the head grid, step counter and volume as fixed-width text with CR LF line ends and
 * passes it to the sinks piece by piece. stepReport decides what follows a step: it counts the
 * period ends with periodEndsAt and lets optionTable choose the sink and layout for gridTable.
 * volumeReport is called separately, after it. Nothing is kept between calls, so the output
 * depends on the solver's state at that moment.
 */
#include "percola/results/printout.h"

#include <cstdio>

#include "percola/results/pascal_text.h"

namespace percola::results {

namespace {

constexpr std::string_view kCrLf = "\r\n";

void put(const Sink& out, std::string_view text) {
  // Calling an empty std::function would throw, so this test is what lets a caller leave out a
  // sink.
  if (out) out(text);
}

struct Layout {
  std::string_view heading;  // written first, as one piece
  int iWidth;
  std::string_view afterI;
  int jWidth;
  int width, decimals;
  // On the screen, shift 0 ends a line at k = 0, 6, 12 and so on; on the printer, shift 1 ends the
  // first one at k = 18, after 19 entries.
  int perLine;     // a line ends after entry k when (k + lineShift) % perLine == 0,
  int lineShift;   // k counting from 0 at j = -30
};

const std::string& printerHeading() {
  // Static because Layout's heading is only a view of it. The padding puts the heading's end at
  // column 50; a heading longer than 50 characters would make the unsigned subtraction wrap.
  static const std::string h = std::string("\x0F") + std::string(kCrLf) + std::string(kCrLf) +
                               std::string(50 - kTableHeading.size(), ' ') + std::string(kTableHeading) +
                               std::string(kCrLf);
  return h;
}

Layout layoutOf(TableLayout layout) {
  if (layout == TableLayout::Screen) return {{}, 3, {}, 3, 7, 3, 6, 0};
  return {printerHeading(), 2, ",", 3, 6, 2, 19, 1};
}

// The table for each period end at step n (the ends are 16-bit sums).
int periodEndsAt(const percola::Solver& s) {
  const int16_t p1 = s.periodSteps[0];
  // The cast wraps as 16-bit arithmetic does: 20000 + 20000 gives -25536, which no positive step
  // number matches.
  const int16_t p2 = static_cast<int16_t>(p1 + s.periodSteps[1]);
  const int16_t p3 = static_cast<int16_t>(p2 + s.periodSteps[2]);
  const int n = s.stepNumber;
  // A sum and not an or: with periods of 10, 5, 0 and 5 steps, step 15 ends two periods and counts
  // 2.
  return (n == p1) + (n == p2) + (n == p3) + (n == s.totalSteps);
}

}  // namespace

void gridTable(const percola::HeadGrid& head, TableLayout which, const Sink& out) {
  const Layout l = layoutOf(which);
  if (!l.heading.empty()) put(out, l.heading);
  std::string line;
  for (int i = percola::kMinI; i <= percola::kMaxI; ++i) {
    for (int j = percola::kMinJ; j <= percola::kMaxJ; ++j) {
      appendIntText(line, i, l.iWidth);
      line += l.afterI;
      appendIntText(line, j, l.jWidth);
      appendFixedText(line, head(i, j), l.width, l.decimals);
      if ((j - percola::kMinJ + l.lineShift) % l.perLine == 0) {
        line += kCrLf;
        // The sink gets a view of line, which is cleared right after, so it must copy whatever it
        // keeps.
        put(out, line);
        line.clear();
      }
    }
    // Ends the last, partly filled line of each i: four entries on the screen, six on the printer.
    line += kCrLf;
    put(out, line);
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

void optionTable(int16_t printOption, const percola::HeadGrid& head, const Sink& screen, const Sink& printer) {
  if (printOption == 1) gridTable(head, TableLayout::Screen, screen);
  if (printOption == 2) gridTable(head, TableLayout::Printer, printer);
}

// Has to agree with the optionTable calls in stepReport. A step 1 that also ends a period gives
// two tables or more.
int tablesAfterStep(const percola::Solver& s) { return (s.stepNumber == 1) + periodEndsAt(s); }

void stepReport(const percola::Solver& s, int16_t option, const Sink& screen, const Sink& printer) {
  const bool toPrinter = option == 2;
  if (s.stepNumber == 1) {
    optionTable(option, s.head, screen, printer);
    // The screen gets its step line here alone, whatever the option; the period-end tables below
    // add one on the printer only.
    put(screen, stepLine(s));
    if (toPrinter) put(printer, stepLine(s));
  }
  for (int k = periodEndsAt(s); k > 0; --k) {
    optionTable(option, s.head, screen, printer);
    if (toPrinter) put(printer, stepLine(s));
  }
  if (toPrinter) put(printer, countLine(s));
  put(screen, countLine(s));
}

void volumeReport(const percola::Solver& s, int16_t option, const Sink& screen, const Sink& printer) {
  const std::string line = volumeLine(s.volumeConsumed);
  put(screen, line);
  if (option == 2) put(printer, line);
}

std::string volumeLine(double volume) {
  char text[128];
  // 25 is a minimum width: 1.5 becomes 1.500000000000000, 17 characters, after eight spaces of
  // padding.
  std::snprintf(text, sizeof text, "EL VOLUMEN DE AGUA CONSUMIDO ES: %25.15f\r\n\r\n", volume);
  return text;
}

std::string closingText() {
  std::string t(kCrLf);
  t += kClosingLine;
  t += kCrLf;
  t += kCrLf;
  return t;
}

}  // namespace percola::results

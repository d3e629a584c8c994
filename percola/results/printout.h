// The results' texts as the interactive program writes them: the head grid
// tables, the step, count and volume lines and the closing line. Pure functions that
// hand their text to a sink, so that the interactive program sends it to
// the console and the printer channel and a batch run to its own buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "percola/solver/solver.h"

namespace percola::results {

// Where a text goes; an empty sink drops it.
using Sink = std::function<void(std::string_view)>;

inline constexpr std::string_view kClosingLine = "TERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION";
inline constexpr std::string_view kTableHeading = "IMPRESION DE RESULTADOS DE LA MATRIZ";

// The head grid as a table: for the console (13 characters an entry,
// j = -30 alone, then lines of six, then 67..70) or for the printer
// (condensed, a heading, 12 characters an entry, 19 a line).
enum class TableLayout { Screen, Printer };
void gridTable(const percola::HeadGrid& head, TableLayout layout, const Sink& out);

std::string stepLine(const percola::Solver& s);
std::string countLine(const percola::Solver& s);

// The table for print option 1 (console) or 2 (printer); none for others.
void optionTable(int16_t printOption, const percola::HeadGrid& head, const Sink& screen, const Sink& printer);

// How many grid tables follow step s.stepNumber: one at step 1, one for
// each period that ends there.
int tablesAfterStep(const percola::Solver& s);

// What follows every step before its volume line: the tables with their
// step lines, then the count line.
void stepReport(const percola::Solver& s, int16_t printOption, const Sink& screen, const Sink& printer);

// The line of the volume a step took up, followed by an empty line.
std::string volumeLine(double volume);
// The volume line of step s, after its report: on the screen, and on the
// printer with print option 2.
void volumeReport(const percola::Solver& s, int16_t printOption, const Sink& screen, const Sink& printer);

// The printer's last text of a run that finished.
std::string closingText();

}  // namespace percola::results

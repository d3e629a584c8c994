// Source generation (^K F, ^K P): a record as the data statements of a
// FORTRAN or Pascal program, written to a file the user names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "designer/editor/editor.h"
#include "designer/session/session.h"
#include "screenfile/screenfile.h"

namespace vistel2::editor {

constexpr int kWords = sf::kRecordSize / 2;  // 2035

// Word k (1..2035) of a record: byte 2k-1 + 256 * byte 2k.
uint16_t recordWord(const sf::ScreenRecord& r, int k);

// A FORTRAN value item: sign, "#", 4 hex digits of the magnitude (-#78E0).
std::string fortranItem(uint16_t word);
// A Pascal value item: "$" and 4 hex digits of the unsigned word ($8720).
std::string pascalItem(uint16_t word);

// The generated programs, one string per line, without line ends.
std::vector<std::string> fortranSource(const sf::ScreenRecord& r);
std::vector<std::string> pascalSource(const sf::ScreenRecord& r);

// ^K F and ^K P, run from the key loop and back; letter is the second key as
// typed (F, f, P or p).
void generateSource(session::DesignerState& st, EditorState& ed, int16_t letter);

}  // namespace vistel2::editor

// The designer's main program: start-up, the file question, the record menu
// and the edit loop over one screen file.
#pragma once

#include <string>

#include "designer/session/session.h"

namespace vistel2::main {

// Exit status when the help file fails its integrity check.
constexpr int kIntegrityStatus = 3;
// The line written to the console when the program ends.
constexpr const char* kFarewell = "Stop - Program terminated.\n";

// Runs the designer from start to end with the help file helpFile. It never
// returns: the program ends through pc::exitProgram (the file question's T,
// the menu's option 5, a failed integrity check) or pc::runtimeError (a help
// file or screen file that cannot be read or written).
[[noreturn]] void runDesigner(session::DesignerState& st, const std::string& helpFile);

// The parts of the run, in order.
void loadHelpScreens(session::DesignerState& st, const std::string& helpFile);
void chooseScreenFile(session::DesignerState& st);
[[noreturn]] void recordMenu(session::DesignerState& st);
void editLoop(session::DesignerState& st);

}  // namespace vistel2::main

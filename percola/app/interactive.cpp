// percola as the interactive PC program: the forms, the run, the closing line.
#include <memory>

#include "percola/app/app.h"
#include "platform/platform.h"

namespace percola::app {

void runInteractive() {
  pc::startTerminal();
  // The program state lives for the whole run; the grids are too big for the stack.
  auto state = std::make_unique<App>();
  startUp(*state);
  // The result lines scroll past and the screen is cleared at the end; the
  // terminal shows them again once the program has ended.
  pc::keepConsoleTranscript(true);
  runProgram(*state, pc::dataFile("PERCOLA.MEN"));
}

}  // namespace percola::app

// percola: infiltration of water from a pit into the soil (Richards equation).
#include <memory>

#include "percola/app/app.h"
#include "platform/platform.h"

int main() {
  pc::startTerminal();
  // The program state lives for the whole run; the grids are too big for the stack.
  auto state = std::make_unique<app::App>();
  app::startUp(*state);
  // The result lines scroll past and the screen is cleared at the end; the
  // terminal shows them again once the program has ended.
  pc::keepConsoleTranscript(true);
  app::runProgram(*state, pc::dataFile("PERCOLA.MEN"));
}

#include "platform/platform.h"

int main() {
  pc::startTerminal();
  pc::exitProgram(0, "Stop - Program terminated.\n");
}

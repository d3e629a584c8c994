// vistel2, the screen designer: starts the terminal and runs the designer.
#include "designer/main/mainloop.h"
#include "designer/session/session.h"
#include "platform/platform.h"

int main() {
  pc::startTerminal();
  static session::DesignerState st;
  designer::runDesigner(st, pc::dataFile("VISTEL2.MEN"));
}

// The sweep plot's drawing opened as a module, with PLplot and the
// libraries of its cairo driver, when percola-sweep first draws or readies
// a plot. Linked into percola-sweep in place of plot_linked.cpp.
#include <string>

#include "percola/sweep/plot_draw.h"
#include "platform/module.h"

namespace percola::sweeps {

const SweepDrawing* sweepDrawing(std::string& why) {
  void* entry = pc::moduleEntry(PERCOLA_SWEEP_DRAWING_MODULE, "percola_sweep_drawing", why);
  return entry ? reinterpret_cast<const SweepDrawing* (*)()>(entry)() : nullptr;
}

}  // namespace percola::sweeps

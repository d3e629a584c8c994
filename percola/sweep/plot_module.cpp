// The sweep plot's drawing opened as a module, with PLplot and the
// libraries of its cairo driver, when percola-sweep first draws or readies
// a plot. Linked into percola-sweep in place of plot_linked.cpp.
#include <string>

#include "percola/sweep/plot_draw.h"
#include "platform/module.h"

namespace percola::sweeps {

pc::Result<const SweepDrawing*> sweepDrawing() {
  const pc::Result<void*> entry = pc::moduleEntry(PERCOLA_SWEEP_DRAWING_MODULE, "percola_sweep_drawing");
  if (!entry) return entry.error();
  return reinterpret_cast<const SweepDrawing* (*)()>(entry.value())();
}

}  // namespace percola::sweeps

// The sweep plot's drawing linked into the program (every program but
// percola-sweep, which opens it as a module: plot_module.cpp).
#include "percola/sweep/plot_draw.h"

namespace percola::sweeps {

pc::Result<const SweepDrawing*> sweepDrawing() { return percola_sweep_drawing(); }

}  // namespace percola::sweeps

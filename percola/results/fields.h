// The states of fields.nc: water content from the heads, the wetting front,
// and the NetCDF-4 file itself.
#pragma once

#include <string>

#include "percola/results/record.h"
#include "platform/result.h"

namespace percola::results {

// The value of cells that hold no soil or water (the air in the pit).
constexpr double kFillValue = 9.9692099683868690e+36;

// Air above the water in the pit.
bool isPitAir(const percola::SolverInputs& in, int i, int j);

// Water content at head h: saturation for h >= 0, else the retention curve.
// Computed on its own, never through the solver (no notices); NaN where the
// curve has no value for these inputs.
double waterContentAt(const percola::SolverInputs& in, double h);

// The extent of the wetted soil: the deepest z and the farthest x of an
// interior soil cell whose head has risen above the initial head by 1 % of
// its size, and whether that reached the last interior row or column.
struct Front {
  int32_t step = 0;
  double depth = 0;  // m below the ground surface
  double width = 0;  // m from the pit's centre line
  bool atEdge = false;
};
Front wettingFront(const RunRecord& r, const FieldState& state);
// The same on the conservative scheme's grid: soil cells reached from those
// touching the pit's water (or the pond) through cells whose head has risen
// above their initial head by 1 % of its size; atEdge when that reached the
// last column or row.
Front wettingFront(const conservative::Grid& grid, const conservative::Inputs& in, const conservative::State& initial,
                   const conservative::State& state);

// Writes fields.nc at path (a NetCDF-4 file): the faithful grid, or the
// conservative scheme's with its cell volumes, soil mask and keys.
pc::Result<void> writeFieldsFile(const std::string& path, const RunRecord& r);

}  // namespace percola::results

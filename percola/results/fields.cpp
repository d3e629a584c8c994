#include "percola/results/fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace percola::results {

namespace {

// Grows a region from the cells (across, down) in todo: reach(across,
// down) takes a neighbour into it (and into todo) when it belongs; the
// farthest and deepest indices reached are kept.
template <class Reach>
void spread(std::vector<std::pair<int, int>>& todo, Reach& reach, int& farthest, int& deepest) {
  while (!todo.empty()) {
    const auto [across, down] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, down);
    farthest = std::max(farthest, across);
    reach(across + 1, down);
    reach(across - 1, down);
    reach(across, down + 1);
    reach(across, down - 1);
  }
}

}  // namespace

bool isPitAir(const percola::SolverInputs& in, int i, int j) {
  return i <= 19 && j <= -static_cast<int>(in.pondDepth) - 1;
}

double waterContentAt(const percola::SolverInputs& in, double h) {
  if (h >= 0) return in.thetaSat;
  const double m = 1.0 - 2.0 / in.shapeN;
  const double p = std::pow(h / in.headScale, in.shapeN);
  const double theta = (in.thetaSat - in.thetaRes) / std::pow(p + 1.0, m) + in.thetaRes;
  return std::isfinite(theta) ? theta : std::nan("");
}

Front wettingFront(const RunRecord& r, const FieldState& state) {
  Front f;
  f.step = state.step;
  // The wetted soil grows out of the pit: cells reached from the soil that
  // touches the water through cells that have risen. (The bottom row's
  // fixed head wets the soil above it too; that is not the pit's water.)
  const double threshold = r.headInitial + 0.01 * std::fabs(r.headInitial);
  std::vector<char> seen(percola::kColumns * percola::kRows, 0);
  std::vector<std::pair<int, int>> todo;
  auto reach = [&](int i, int j) {
    if (i < percola::kMinI || i > percola::kMaxI || j < percola::kMinJ || j > percola::kMaxJ) return;
    if (!percola::isInteriorSoil(i, j)) return;
    char& mark = seen[static_cast<size_t>(percola::HeadGrid::index(i, j))];
    if (mark || !(state.head(i, j) > threshold)) return;
    mark = 1;
    todo.emplace_back(i, j);
  };
  const int d = std::min<int>(r.inputs.pondDepth, -percola::kMinJ);
  if (d > 0) {
    for (int i = 1; i <= 19; ++i) reach(i, 0);
    for (int j = -d; j <= -1; ++j) reach(20, j);
  }
  int deepest = percola::kMinJ - 1, farthest = -1;
  spread(todo, reach, farthest, deepest);
  if (farthest < 0) return f;
  f.depth = (deepest - percola::kMinJ) * r.inputs.spacingZ;
  f.width = farthest * r.inputs.spacingX;
  f.atEdge = deepest == percola::kMaxJ - 1 || farthest == percola::kMaxI - 1;
  return f;
}

Front wettingFront(const conservative::Grid& grid, const conservative::Inputs& in, const conservative::State& initial,
                   const conservative::State& state) {
  Front f;
  const int nx = grid.columns, nz = grid.rows;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(nz);
  if (nx <= 0 || nz <= 0 || grid.soil.size() != n || state.head.size() != n || initial.head.size() != n) return f;
  auto soil = [&](int ix, int iz) { return grid.soil[static_cast<size_t>(iz * nx + ix)] != 0; };
  auto risen = [&](size_t k) {
    const double h0 = initial.head[k];
    return state.head[k] > h0 + 0.01 * std::fabs(h0);
  };
  // The water's reach: below the pond surface (pit bottom less pondDepth).
  const double waterTop = std::max(0.0, in.pitDepth - in.pondDepth / 100.0);
  std::vector<char> seen(n, 0);
  std::vector<std::pair<int, int>> todo;
  auto reach = [&](int ix, int iz) {
    if (ix < 0 || ix >= nx || iz < 0 || iz >= nz || !soil(ix, iz)) return;
    const size_t k = static_cast<size_t>(iz * nx + ix);
    if (seen[k] || !risen(k)) return;
    seen[k] = 1;
    todo.emplace_back(ix, iz);
  };
  for (int iz = 0; iz < nz; ++iz)
    for (int ix = 0; ix < nx; ++ix) {
      if (!soil(ix, iz)) continue;
      const bool besidePit = (ix > 0 && !soil(ix - 1, iz) && grid.z[static_cast<size_t>(iz)] + grid.cellSize / 2 > waterTop) ||
                             (iz > 0 && !soil(ix, iz - 1));
      const bool underPond = in.pitDepth == 0 && iz == 0 && grid.x[static_cast<size_t>(ix)] < in.pitWidth;
      if (besidePit || underPond) reach(ix, iz);
    }
  int deepest = -1, farthest = -1;
  spread(todo, reach, farthest, deepest);
  if (farthest < 0) return f;
  f.depth = grid.z[static_cast<size_t>(deepest)] + grid.cellSize / 2;
  f.width = grid.x[static_cast<size_t>(farthest)] + grid.cellSize / 2;
  f.atEdge = deepest == nz - 1 || farthest == nx - 1;
  return f;
}

}  // namespace percola::results

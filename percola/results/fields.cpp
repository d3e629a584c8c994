#include "percola/results/fields.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "percola/case/case.h"

namespace percola::results {

namespace {

// The netCDF library (and HDF5 under it) is not safe to call from two threads.
std::mutex netcdfMutex;

constexpr size_t kZ = percola::kRows, kX = percola::kColumns;

struct NcFile {
  int id = -1;
  ~NcFile() {
    if (id >= 0) nc_close(id);
  }
};

std::string ncError(const std::string& path, int status) {
  return "cannot write " + path + ": " + nc_strerror(status);
}

int textAttribute(int file, int var, const char* name, const std::string& value) {
  return nc_put_att_text(file, var, name, value.size(), value.c_str());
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
  while (!todo.empty()) {
    const auto [i, j] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, j);
    farthest = std::max(farthest, i);
    reach(i + 1, j);
    reach(i - 1, j);
    reach(i, j + 1);
    reach(i, j - 1);
  }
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
  while (!todo.empty()) {
    const auto [ix, iz] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, iz);
    farthest = std::max(farthest, ix);
    reach(ix + 1, iz);
    reach(ix - 1, iz);
    reach(ix, iz + 1);
    reach(ix, iz - 1);
  }
  if (farthest < 0) return f;
  f.depth = grid.z[static_cast<size_t>(deepest)] + grid.cellSize / 2;
  f.width = grid.x[static_cast<size_t>(farthest)] + grid.cellSize / 2;
  f.atEdge = deepest == nz - 1 || farthest == nx - 1;
  return f;
}

namespace {

std::string writeConservativeFields(const std::string& path, const RunRecord& r) {
  const conservative::Grid& g = r.conservative.grid;
  const conservative::Inputs& in = r.conservativeInputs;
  const auto& states = r.conservative.fields;
  const size_t nz = static_cast<size_t>(g.rows), nx = static_cast<size_t>(g.columns);
  NcFile f;
  int st = nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &f.id);
  if (st != NC_NOERR) return ncError(path, st);
  const bool round = in.geometry == conservative::Geometry::Axisymmetric;
  const char* xName = round ? "r" : "x";
  const size_t nt = states.size();
  int dTime = 0, dZ = 0, dX = 0;
  int vTime = 0, vZ = 0, vX = 0, vHead = 0, vTheta = 0, vVolume = 0, vMask = 0;
  auto check = [&](int status) {
    if (st == NC_NOERR) st = status;
  };
  check(nc_def_dim(f.id, "time", nt, &dTime));
  check(nc_def_dim(f.id, "z", nz, &dZ));
  check(nc_def_dim(f.id, xName, nx, &dX));
  check(nc_def_var(f.id, "time", NC_DOUBLE, 1, &dTime, &vTime));
  check(nc_def_var(f.id, "z", NC_DOUBLE, 1, &dZ, &vZ));
  check(nc_def_var(f.id, xName, NC_DOUBLE, 1, &dX, &vX));
  const int dims[3] = {dTime, dZ, dX};
  check(nc_def_var(f.id, "head", NC_DOUBLE, 3, dims, &vHead));
  check(nc_def_var(f.id, "theta", NC_DOUBLE, 3, dims, &vTheta));
  check(nc_def_var(f.id, "cell_volume", NC_DOUBLE, 2, dims + 1, &vVolume));
  check(nc_def_var(f.id, "soil_mask", NC_BYTE, 2, dims + 1, &vMask));
  if (st != NC_NOERR) return ncError(path, st);

  check(textAttribute(f.id, NC_GLOBAL, "Conventions", "CF-1.8"));
  check(textAttribute(f.id, NC_GLOBAL, "title", "Infiltration from a pit into the soil"));
  check(textAttribute(f.id, NC_GLOBAL, "source", "percola run"));
  check(textAttribute(f.id, NC_GLOBAL, "scheme", "conservative"));
  // The scheme's keys, each an attribute of its own name.
  for (const casefile::KeyValue& kv : casefile::conservativeKeyValues(in)) {
    if (const auto* d = std::get_if<double>(&kv.value))
      check(nc_put_att_double(f.id, NC_GLOBAL, kv.name.c_str(), NC_DOUBLE, 1, d));
    else if (const auto* t = std::get_if<std::string>(&kv.value))
      check(textAttribute(f.id, NC_GLOBAL, kv.name.c_str(), *t));
    else
      check(textAttribute(f.id, NC_GLOBAL, kv.name.c_str(), std::get<bool>(kv.value) ? "true" : "false"));
  }
  check(textAttribute(f.id, vTime, "units", "s"));
  check(textAttribute(f.id, vTime, "long_name", "elapsed time since the start of the infiltration"));
  check(textAttribute(f.id, vTime, "axis", "T"));
  check(textAttribute(f.id, vZ, "units", "m"));
  check(textAttribute(f.id, vZ, "long_name", "depth of the cell centre below the ground surface"));
  check(textAttribute(f.id, vZ, "positive", "down"));
  check(textAttribute(f.id, vZ, "axis", "Z"));
  check(textAttribute(f.id, vX, "units", "m"));
  check(textAttribute(f.id, vX, "long_name", round ? "distance of the cell centre from the axis of the pit"
                                                   : "distance of the cell centre from the centre line of the pit"));
  check(textAttribute(f.id, vX, "axis", "X"));
  for (int v : {vHead, vTheta}) check(nc_put_att_double(f.id, v, "_FillValue", NC_DOUBLE, 1, &kFillValue));
  check(textAttribute(f.id, vHead, "units", "m"));
  check(textAttribute(f.id, vHead, "long_name", "pressure head"));
  check(textAttribute(f.id, vTheta, "units", "1"));
  check(textAttribute(f.id, vTheta, "long_name", "volumetric water content (m3 of water per m3 of soil)"));
  check(textAttribute(f.id, vVolume, "units", "m3"));
  check(textAttribute(f.id, vVolume, "long_name", round ? "volume of the cell's ring (0 in the pit)"
                                                        : "volume of the cell in the half-section (0 in the pit)"));
  check(textAttribute(f.id, vMask, "long_name", "1: soil, 0: pit"));
  check(nc_enddef(f.id));
  if (st != NC_NOERR) return ncError(path, st);

  std::vector<double> times(nt);
  for (size_t k = 0; k < nt; ++k) times[k] = states[k].time;
  if (nt > 0) check(nc_put_var_double(f.id, vTime, times.data()));
  if (g.z.size() == nz && g.x.size() == nx && g.cellVolume.size() == nz * nx && g.soil.size() == nz * nx) {
    check(nc_put_var_double(f.id, vZ, g.z.data()));
    check(nc_put_var_double(f.id, vX, g.x.data()));
    check(nc_put_var_double(f.id, vVolume, g.cellVolume.data()));
    std::vector<signed char> mask(g.soil.begin(), g.soil.end());
    check(nc_put_var_schar(f.id, vMask, mask.data()));
  } else {
    check(NC_EINVAL);
  }
  std::vector<double> head(nz * nx), theta(nz * nx);
  for (size_t k = 0; k < nt && st == NC_NOERR; ++k) {
    const conservative::State& s = states[k];
    if (s.head.size() != nz * nx || s.theta.size() != nz * nx) {
      check(NC_EINVAL);
      break;
    }
    for (size_t c = 0; c < nz * nx; ++c) {
      const bool soil = g.soil[c] != 0;
      head[c] = soil && std::isfinite(s.head[c]) ? s.head[c] : kFillValue;
      theta[c] = soil && std::isfinite(s.theta[c]) ? s.theta[c] : kFillValue;
    }
    const size_t start[3] = {k, 0, 0}, count[3] = {1, nz, nx};
    check(nc_put_vara_double(f.id, vHead, start, count, head.data()));
    check(nc_put_vara_double(f.id, vTheta, start, count, theta.data()));
  }
  const int closing = nc_close(f.id);
  f.id = -1;
  check(closing);
  return st == NC_NOERR ? std::string() : ncError(path, st);
}

}  // namespace

std::string writeFieldsFile(const std::string& path, const RunRecord& r) {
  const std::lock_guard<std::mutex> lock(netcdfMutex);
  if (r.scheme == model::Scheme::Conservative) return writeConservativeFields(path, r);
  NcFile f;
  int st = nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &f.id);
  if (st != NC_NOERR) return ncError(path, st);

  const size_t nt = r.states.size();
  int dTime = 0, dZ = 0, dX = 0;
  int vTime = 0, vStep = 0, vZ = 0, vX = 0, vHead = 0, vTheta = 0;
  auto check = [&](int status) {
    if (st == NC_NOERR) st = status;
  };
  check(nc_def_dim(f.id, "time", nt, &dTime));
  check(nc_def_dim(f.id, "z", kZ, &dZ));
  check(nc_def_dim(f.id, "x", kX, &dX));
  check(nc_def_var(f.id, "time", NC_DOUBLE, 1, &dTime, &vTime));
  check(nc_def_var(f.id, "step", NC_INT, 1, &dTime, &vStep));
  check(nc_def_var(f.id, "z", NC_DOUBLE, 1, &dZ, &vZ));
  check(nc_def_var(f.id, "x", NC_DOUBLE, 1, &dX, &vX));
  const int dims[3] = {dTime, dZ, dX};
  check(nc_def_var(f.id, "head", NC_DOUBLE, 3, dims, &vHead));
  check(nc_def_var(f.id, "theta", NC_DOUBLE, 3, dims, &vTheta));
  if (st != NC_NOERR) return ncError(path, st);

  check(textAttribute(f.id, NC_GLOBAL, "Conventions", "CF-1.8"));
  check(textAttribute(f.id, NC_GLOBAL, "title", "Infiltration from a pit into the soil"));
  check(textAttribute(f.id, NC_GLOBAL, "source", "percola run"));
  check(textAttribute(f.id, vTime, "units", "s"));
  check(textAttribute(f.id, vTime, "long_name", "elapsed time since the start of the infiltration"));
  check(textAttribute(f.id, vTime, "axis", "T"));
  check(textAttribute(f.id, vStep, "long_name", "time step number (0: the initial state)"));
  check(textAttribute(f.id, vZ, "units", "m"));
  check(textAttribute(f.id, vZ, "long_name", "depth below the ground surface"));
  check(textAttribute(f.id, vZ, "positive", "down"));
  check(textAttribute(f.id, vZ, "axis", "Z"));
  check(textAttribute(f.id, vX, "units", "m"));
  check(textAttribute(f.id, vX, "long_name", "horizontal distance from the centre line of the pit"));
  check(textAttribute(f.id, vX, "axis", "X"));
  for (int v : {vHead, vTheta}) check(nc_put_att_double(f.id, v, "_FillValue", NC_DOUBLE, 1, &kFillValue));
  check(textAttribute(f.id, vHead, "units", "m"));
  check(textAttribute(f.id, vHead, "long_name", "pressure head"));
  check(textAttribute(f.id, vTheta, "units", "1"));
  check(textAttribute(f.id, vTheta, "long_name", "volumetric water content (m3 of water per m3 of soil)"));
  check(nc_enddef(f.id));
  if (st != NC_NOERR) return ncError(path, st);

  std::vector<double> times(nt), zs(kZ), xs(kX);
  std::vector<int> steps(nt);
  for (size_t k = 0; k < nt; ++k) {
    times[k] = static_cast<double>(r.states[k].elapsedSeconds);
    steps[k] = r.states[k].step;
  }
  for (size_t z = 0; z < kZ; ++z) zs[z] = static_cast<double>(z) * r.inputs.spacingZ;
  for (size_t x = 0; x < kX; ++x) xs[x] = static_cast<double>(x) * r.inputs.spacingX;
  if (nt > 0) {
    check(nc_put_var_double(f.id, vTime, times.data()));
    check(nc_put_var_int(f.id, vStep, steps.data()));
  }
  check(nc_put_var_double(f.id, vZ, zs.data()));
  check(nc_put_var_double(f.id, vX, xs.data()));

  std::vector<double> head(kZ * kX), theta(kZ * kX);
  // Most soil cells still hold the initial head: the water content of the
  // last head is kept rather than computed again (the same value).
  double lastH = std::nan(""), lastTheta = kFillValue;
  for (size_t k = 0; k < nt && st == NC_NOERR; ++k) {
    for (int j = percola::kMinJ; j <= percola::kMaxJ; ++j)
      for (int i = percola::kMinI; i <= percola::kMaxI; ++i) {
        const size_t at = static_cast<size_t>(j - percola::kMinJ) * kX + static_cast<size_t>(i);
        if (isPitAir(r.inputs, i, j)) {
          head[at] = theta[at] = kFillValue;
          continue;
        }
        const double h = r.states[k].head(i, j);
        head[at] = h;
        if (!(h == lastH) || std::signbit(h) != std::signbit(lastH)) {
          const double t = waterContentAt(r.inputs, h);
          lastH = h;
          lastTheta = std::isnan(t) ? kFillValue : t;
        }
        theta[at] = lastTheta;
      }
    const size_t start[3] = {k, 0, 0}, count[3] = {1, kZ, kX};
    check(nc_put_vara_double(f.id, vHead, start, count, head.data()));
    check(nc_put_vara_double(f.id, vTheta, start, count, theta.data()));
  }
  const int closing = nc_close(f.id);
  f.id = -1;
  check(closing);
  return st == NC_NOERR ? std::string() : ncError(path, st);
}

}  // namespace percola::results

#include "percola/results/fields.h"

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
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

// HDF5 prints its whole error stack on standard error at each failure
// (hundreds of lines for one full disk), in every thread, and at exit tries
// to close the file a failed write left open, which loops or crashes. Its
// printing is turned off for the calling thread, and its exit handler
// before the library starts: a file that failed is removed anyway.
void quietHdf5() {
  static std::once_flag once;
  std::call_once(once, [] { H5dont_atexit(); });
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

// One line: netCDF's reason, and the system's when it set one (a full disk).
std::string ncError(const std::string& path, int status, int sysErr) {
  std::string text = "cannot write " + path + ": " + nc_strerror(status);
  // errno may be left over from a call that did not matter: only a
  // failure of the disk itself is named.
  if (sysErr == ENOSPC || sysErr == EDQUOT || sysErr == EIO || sysErr == EFBIG || sysErr == EROFS)
    text += std::string(" (") + std::strerror(sysErr) + ")";
  return text;
}

int textAttribute(int file, int var, const char* name, const std::string& value) {
  return nc_put_att_text(file, var, name, value.size(), value.c_str());
}

// A netCDF file being written: the first failure is kept, with the
// system's error at that moment (a full disk).
struct NcWriter {
  std::string path;
  NcFile f;
  int st = NC_NOERR;
  int sysErr = 0;

  void check(int status) {
    if (st == NC_NOERR && status != NC_NOERR) {
      st = status;
      sysErr = errno;
    }
  }
  bool ok() const { return st == NC_NOERR; }
  std::string failure() const { return ncError(path, st, sysErr ? sysErr : errno); }
  void text(int var, const char* name, const std::string& value) { check(textAttribute(f.id, var, name, value)); }
  std::string close() {
    const int closing = nc_close(f.id);
    f.id = -1;
    check(closing);
    return ok() ? std::string() : failure();
  }
};

// The file's dimensions time, z and across (x or r) with their coordinate
// variables, and the head and theta fields over the three.
struct FieldIds {
  int dTime = 0, dZ = 0, dX = 0;
  int vTime = 0, vZ = 0, vX = 0, vHead = 0, vTheta = 0;
};

void defineDimensions(NcWriter& w, FieldIds& ids, size_t nt, size_t nz, const char* across, size_t nx) {
  w.check(nc_def_dim(w.f.id, "time", nt, &ids.dTime));
  w.check(nc_def_dim(w.f.id, "z", nz, &ids.dZ));
  w.check(nc_def_dim(w.f.id, across, nx, &ids.dX));
  w.check(nc_def_var(w.f.id, "time", NC_DOUBLE, 1, &ids.dTime, &ids.vTime));
}

void defineFields(NcWriter& w, FieldIds& ids, const char* across) {
  w.check(nc_def_var(w.f.id, "z", NC_DOUBLE, 1, &ids.dZ, &ids.vZ));
  w.check(nc_def_var(w.f.id, across, NC_DOUBLE, 1, &ids.dX, &ids.vX));
  const int dims[3] = {ids.dTime, ids.dZ, ids.dX};
  w.check(nc_def_var(w.f.id, "head", NC_DOUBLE, 3, dims, &ids.vHead));
  w.check(nc_def_var(w.f.id, "theta", NC_DOUBLE, 3, dims, &ids.vTheta));
}

void describeFile(NcWriter& w) {
  w.text(NC_GLOBAL, "Conventions", "CF-1.8");
  w.text(NC_GLOBAL, "title", "Infiltration from a pit into the soil");
  w.text(NC_GLOBAL, "source", "percola run");
}

void describeTime(NcWriter& w, const FieldIds& ids) {
  w.text(ids.vTime, "units", "s");
  w.text(ids.vTime, "long_name", "elapsed time since the start of the infiltration");
  w.text(ids.vTime, "axis", "T");
}

void describeSpace(NcWriter& w, const FieldIds& ids, const char* depth, const char* across) {
  w.text(ids.vZ, "units", "m");
  w.text(ids.vZ, "long_name", depth);
  w.text(ids.vZ, "positive", "down");
  w.text(ids.vZ, "axis", "Z");
  w.text(ids.vX, "units", "m");
  w.text(ids.vX, "long_name", across);
  w.text(ids.vX, "axis", "X");
}

void describeFields(NcWriter& w, const FieldIds& ids) {
  for (int v : {ids.vHead, ids.vTheta}) w.check(nc_put_att_double(w.f.id, v, "_FillValue", NC_DOUBLE, 1, &kFillValue));
  w.text(ids.vHead, "units", "m");
  w.text(ids.vHead, "long_name", "pressure head");
  w.text(ids.vTheta, "units", "1");
  w.text(ids.vTheta, "long_name", "volumetric water content (m3 of water per m3 of soil)");
}

// State k of head and theta.
void putState(NcWriter& w, const FieldIds& ids, size_t k, size_t nz, size_t nx, const std::vector<double>& head,
              const std::vector<double>& theta) {
  const size_t start[3] = {k, 0, 0}, count[3] = {1, nz, nx};
  w.check(nc_put_vara_double(w.f.id, ids.vHead, start, count, head.data()));
  w.check(nc_put_vara_double(w.f.id, ids.vTheta, start, count, theta.data()));
}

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

namespace {

// The conservative scheme's keys, each a global attribute of its own name.
void describeConservativeCase(NcWriter& w, const conservative::Inputs& in) {
  w.text(NC_GLOBAL, "scheme", "conservative");
  for (const casefile::KeyValue& kv : casefile::conservativeKeyValues(in)) {
    if (const auto* d = std::get_if<double>(&kv.value))
      w.check(nc_put_att_double(w.f.id, NC_GLOBAL, kv.name.c_str(), NC_DOUBLE, 1, d));
    else if (const auto* t = std::get_if<std::string>(&kv.value))
      w.text(NC_GLOBAL, kv.name.c_str(), *t);
    else
      w.text(NC_GLOBAL, kv.name.c_str(), std::get<bool>(kv.value) ? "true" : "false");
  }
}

// Dimensions, variables and attributes of a conservative run's file: the
// fields over its own grid, with the cells' volumes and the soil mask.
void defineConservative(NcWriter& w, FieldIds& ids, int& vVolume, int& vMask, const RunRecord& r) {
  const conservative::Grid& g = r.conservative.grid;
  const bool round = r.conservativeInputs.geometry == conservative::Geometry::Axisymmetric;
  const char* xName = round ? "r" : "x";
  defineDimensions(w, ids, r.conservative.fields.size(), static_cast<size_t>(g.rows), xName,
                   static_cast<size_t>(g.columns));
  defineFields(w, ids, xName);
  const int dims[2] = {ids.dZ, ids.dX};
  w.check(nc_def_var(w.f.id, "cell_volume", NC_DOUBLE, 2, dims, &vVolume));
  w.check(nc_def_var(w.f.id, "soil_mask", NC_BYTE, 2, dims, &vMask));
  if (!w.ok()) return;
  describeFile(w);
  describeConservativeCase(w, r.conservativeInputs);
  describeTime(w, ids);
  describeSpace(w, ids, "depth of the cell centre below the ground surface",
                round ? "distance of the cell centre from the axis of the pit"
                      : "distance of the cell centre from the centre line of the pit");
  describeFields(w, ids);
  w.text(vVolume, "units", "m3");
  w.text(vVolume, "long_name", round ? "volume of the cell's ring (0 in the pit)"
                                     : "volume of the cell in the half-section (0 in the pit)");
  w.text(vMask, "long_name", "1: soil, 0: pit");
  w.check(nc_enddef(w.f.id));
}

// The times, the grid and every state; pit cells and values that are not
// finite hold the fill value.
void putConservative(NcWriter& w, const FieldIds& ids, int vVolume, int vMask, const RunRecord& r) {
  const conservative::Grid& g = r.conservative.grid;
  const auto& states = r.conservative.fields;
  const size_t nz = static_cast<size_t>(g.rows), nx = static_cast<size_t>(g.columns), nt = states.size();
  std::vector<double> times(nt);
  for (size_t k = 0; k < nt; ++k) times[k] = states[k].time;
  if (nt > 0) w.check(nc_put_var_double(w.f.id, ids.vTime, times.data()));
  if (g.z.size() == nz && g.x.size() == nx && g.cellVolume.size() == nz * nx && g.soil.size() == nz * nx) {
    w.check(nc_put_var_double(w.f.id, ids.vZ, g.z.data()));
    w.check(nc_put_var_double(w.f.id, ids.vX, g.x.data()));
    w.check(nc_put_var_double(w.f.id, vVolume, g.cellVolume.data()));
    std::vector<signed char> mask(g.soil.begin(), g.soil.end());
    w.check(nc_put_var_schar(w.f.id, vMask, mask.data()));
  } else {
    w.check(NC_EINVAL);
  }
  std::vector<double> head(nz * nx), theta(nz * nx);
  for (size_t k = 0; k < nt && w.ok(); ++k) {
    const conservative::State& s = states[k];
    if (s.head.size() != nz * nx || s.theta.size() != nz * nx) {
      w.check(NC_EINVAL);
      break;
    }
    for (size_t c = 0; c < nz * nx; ++c) {
      const bool soil = g.soil[c] != 0;
      head[c] = soil && std::isfinite(s.head[c]) ? s.head[c] : kFillValue;
      theta[c] = soil && std::isfinite(s.theta[c]) ? s.theta[c] : kFillValue;
    }
    putState(w, ids, k, nz, nx, head, theta);
  }
}

std::string writeConservativeFields(const std::string& path, const RunRecord& r) {
  NcWriter w;
  w.path = path;
  w.check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &w.f.id));
  if (!w.ok()) return w.failure();
  FieldIds ids;
  int vVolume = 0, vMask = 0;
  defineConservative(w, ids, vVolume, vMask, r);
  if (!w.ok()) return w.failure();
  putConservative(w, ids, vVolume, vMask, r);
  return w.close();
}

// Dimensions, variables and attributes of a faithful run's file: the
// fields over the fixed grid, with each state's step number.
void defineFaithful(NcWriter& w, FieldIds& ids, int& vStep, size_t nt) {
  defineDimensions(w, ids, nt, kZ, "x", kX);
  w.check(nc_def_var(w.f.id, "step", NC_INT, 1, &ids.dTime, &vStep));
  defineFields(w, ids, "x");
  if (!w.ok()) return;
  describeFile(w);
  describeTime(w, ids);
  w.text(vStep, "long_name", "time step number (0: the initial state)");
  describeSpace(w, ids, "depth below the ground surface", "horizontal distance from the centre line of the pit");
  describeFields(w, ids);
  w.check(nc_enddef(w.f.id));
}

// The times, step numbers and grid coordinates of a faithful run.
void putFaithfulAxes(NcWriter& w, const FieldIds& ids, int vStep, const RunRecord& r) {
  const size_t nt = r.states.size();
  std::vector<double> times(nt), zs(kZ), xs(kX);
  std::vector<int> steps(nt);
  for (size_t k = 0; k < nt; ++k) {
    times[k] = static_cast<double>(r.states[k].elapsedSeconds);
    steps[k] = r.states[k].step;
  }
  for (size_t z = 0; z < kZ; ++z) zs[z] = static_cast<double>(z) * r.inputs.spacingZ;
  for (size_t x = 0; x < kX; ++x) xs[x] = static_cast<double>(x) * r.inputs.spacingX;
  if (nt > 0) {
    w.check(nc_put_var_double(w.f.id, ids.vTime, times.data()));
    w.check(nc_put_var_int(w.f.id, vStep, steps.data()));
  }
  w.check(nc_put_var_double(w.f.id, ids.vZ, zs.data()));
  w.check(nc_put_var_double(w.f.id, ids.vX, xs.data()));
}

// Every state of a faithful run; the pit's air holds the fill value.
void putFaithfulStates(NcWriter& w, const FieldIds& ids, const RunRecord& r) {
  std::vector<double> head(kZ * kX), theta(kZ * kX);
  // Most soil cells still hold the initial head: the water content of the
  // last head is kept rather than computed again (the same value).
  double lastH = std::nan(""), lastTheta = kFillValue;
  for (size_t k = 0; k < r.states.size() && w.ok(); ++k) {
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
    putState(w, ids, k, kZ, kX, head, theta);
  }
}

}  // namespace

std::string writeFieldsFile(const std::string& path, const RunRecord& r) {
  const std::lock_guard<std::mutex> lock(netcdfMutex);
  quietHdf5();
  if (r.scheme == model::Scheme::Conservative) return writeConservativeFields(path, r);
  errno = 0;
  NcWriter w;
  w.path = path;
  w.check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &w.f.id));
  if (!w.ok()) return w.failure();
  FieldIds ids;
  int vStep = 0;
  defineFaithful(w, ids, vStep, r.states.size());
  if (!w.ok()) return w.failure();
  putFaithfulAxes(w, ids, vStep, r);
  putFaithfulStates(w, ids, r);
  return w.close();
}

}  // namespace percola::results

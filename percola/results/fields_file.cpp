// fields.nc itself: the NetCDF-4 file of a run's states.
#include "percola/results/fields.h"

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "percola/case/case.h"
#include "platform/result.h"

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
pc::Error ncError(const std::string& path, int status, int sysErr) {
  pc::Error e{"cannot write " + path + ": " + nc_strerror(status)};
  // The system error may be left over from a call that did not matter: only a
  // failure of the disk itself is named.
  if (pc::isDiskFailure(sysErr)) {
    e.message += " (" + pc::errorText(sysErr) + ")";
    e.kind = pc::errorKind(sysErr);
  }
  return e;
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
      sysErr = pc::lastError();
    }
  }
  bool ok() const { return st == NC_NOERR; }
  pc::Error failure() const { return ncError(path, st, sysErr ? sysErr : pc::lastError()); }
  void text(int var, const char* name, const std::string& value) { check(textAttribute(f.id, var, name, value)); }
  pc::Result<void> close() {
    const int closing = nc_close(f.id);
    f.id = -1;
    check(closing);
    if (!ok()) return failure();
    return {};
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

pc::Result<void> writeConservativeFields(const std::string& path, const RunRecord& r) {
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

pc::Result<void> writeFieldsFile(const std::string& path, const RunRecord& r) {
  const std::lock_guard<std::mutex> lock(netcdfMutex);
  quietHdf5();
  if (r.scheme == model::Scheme::Conservative) return writeConservativeFields(path, r);
  pc::clearLastError();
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

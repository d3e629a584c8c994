// The infiltration solver. Every formula keeps the operand order of the
// program it reproduces, and every call that may show the data-error notice
// or stop the run is sequenced explicitly, so that notices and failures come
// in the same order too.
#include "percola/solver/solver.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "percola/solver/block.h"
#include "percola/solver/calls.h"
#include "percola/solver/memo.h"

namespace percola {

#ifdef PERCOLA_SOLVER_COUNT_CALLS
TranscendentalCounts transcendentalCounts;
#endif

// ---------------------------------------------------------------- failures

void solverFailure(const Solver& s, int code, std::string_view what) {
  throw RunFailure{code, std::string(what), s.stepNumber};
}

namespace {

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void fail(const Solver& s, int code, const char* what) {
  solverFailure(s, code, what);
}

inline double quot(const Solver& s, double a, double b) {
  if (b == 0.0) [[unlikely]]
    fail(s, solver_rte::DivisionByZero, "Division by zero");
  return a / b;
}

inline double lnReal(double x) {
  return callLog(x);  // callers pass x > 0 only
}

inline double sqrtReal(const Solver& s, double x) {
  if (x < 0.0) [[unlikely]]
    fail(s, solver_rte::InvalidOperation, "Invalid floating point operation: square root of a negative number");
  return callSqrt(x);
}

[[gnu::cold]] [[gnu::noinline]] double dataError(const Solver& s) {
  if (s.hooks && s.hooks->showDataError) s.hooks->showDataError();
  return 0.0;
}

void writeScreen(const Solver& s, std::string_view text) {
  if (s.hooks && s.hooks->screenText) s.hooks->screenText(text);
}

// How the hydraulic functions show the data-error notice and stop the run.
// Shown: through the hooks, as the program does. Counted (the memo's): the
// notices are counted, and where the run would stop the evaluation gives
// up by throwing WouldStop.
struct Shown {
  const Solver& s;
  void notice() const { dataError(s); }
  [[noreturn]] void stop(int code, const char* what) const { fail(s, code, what); }
};
struct WouldStop {};
struct Counted {
  int notices = 0;
  void notice() { ++notices; }
  [[noreturn]] void stop(int, const char*) const { throw WouldStop{}; }
};

template <class P>
inline double quotP(P& p, double a, double b) {
  if (b == 0.0) [[unlikely]]
    p.stop(solver_rte::DivisionByZero, "Division by zero");
  return a / b;
}

// The 48-bit real holds magnitudes from 2^-128 to just under 2^127; an
// exponential outside that range stops the run instead of giving an
// infinity or flushing to zero.
template <class P>
inline double expRealP(P& p, double x) {
  if (!(x < kExpArgMax && x > kExpArgMin)) [[unlikely]]
    p.stop(solver_rte::FloatOverflow, "Floating point overflow in exp");
  return callExp(x);
}

// Truncation to a 32-bit integer, turned back into a real.
template <class P>
inline double truncRealP(P& p, double x) {
  if (!(std::fabs(x) < 2147483648.0)) [[unlikely]]
    p.stop(solver_rte::InvalidOperation, "Invalid floating point operation: truncation out of range");
  return static_cast<double>(static_cast<int32_t>(x));
}

inline bool isPitBottom(int i, int j) { return j == 0 && i >= 1 && i <= 19; }

// Volume of one cell in a slice 0.01 m thick.
inline double cellVolume(const Solver& s) { return (s.inputs.spacingX * s.inputs.spacingZ) * 0.01; }

}  // namespace

// -------------------------------------------------- soil hydraulic functions

namespace {

template <class P>
double powerOf(P& p, double x, double y) {
  if (x > 0.0) {
    if (y > 0.0) return expRealP(p, y * lnReal(x));
    if (y == 0.0) return 1.0;
    const double r = 1.0 / expRealP(p, std::fabs(y) * lnReal(x));
    if (r > kReal48Max) [[unlikely]]
      p.stop(solver_rte::FloatOverflow, "Floating point overflow in a power");
    return r;
  }
  if (x == 0.0) {
    if (y > 0.0) return 0.0;
    p.notice();
    return 0.0;
  }
  // Negative base: only whole exponents have a real power.
  if (truncRealP(p, y) != y) {
    p.notice();
    return 0.0;
  }
  if (y == 0.0) return 1.0;
  double r = expRealP(p, y * lnReal(-x));
  const double half = y / 2.0;
  if (half != truncRealP(p, half)) r = -r;
  return r;
}

template <class P>
double waterContentOf(const Solver& s, P& pol, double h) {
  const SolverInputs& in = s.inputs;
  const double p = powerOf(pol, quotP(pol, h, in.headScale), in.shapeN);
  const double den = powerOf(pol, p + 1.0, s.shapeM);
  return quotP(pol, in.thetaSat - in.thetaRes, den) + in.thetaRes;
}

template <class P>
double conductivityOf(const Solver& s, P& pol, double h) {
  const SolverInputs& in = s.inputs;
  const double e = s.condExponent * s.shapeM;
  const double p = powerOf(pol, quotP(pol, h, in.headScale), in.shapeN);
  const double den = powerOf(pol, p + 1.0, e);
  return quotP(pol, in.condSat, den);
}

template <class P>
double conductivitySlopeOf(const Solver& s, P& pol, double h) {
  const SolverInputs& in = s.inputs;
  const double n = in.shapeN, m = s.shapeM, eta = s.condExponent, hg = in.headScale;
  double f = ((n * m) * eta) * -in.condSat;
  {
    const double p = powerOf(pol, quotP(pol, h, hg), n);
    const double b = powerOf(pol, p + 1.0, m);
    f = f * powerOf(pol, quotP(pol, 1.0, b), eta - 1.0);
  }
  f = f * powerOf(pol, quotP(pol, h, hg), n - 1.0);
  const double p = powerOf(pol, quotP(pol, h, hg), n);
  const double den = powerOf(pol, p + 1.0, m + 1.0) * hg;
  return quotP(pol, f, den);
}

template <class P>
double moistureCapacityOf(const Solver& s, P& pol, double h) {
  const SolverInputs& in = s.inputs;
  const double n = in.shapeN, m = s.shapeM, hg = in.headScale;
  const double num = -((m * n) * (in.thetaSat - in.thetaRes)) * powerOf(pol, quotP(pol, h, hg), n - 1.0);
  const double p = powerOf(pol, quotP(pol, h, hg), n);
  const double den = powerOf(pol, p + 1.0, m + 1.0) * hg;
  return quotP(pol, num, den);
}

}  // namespace

double powerReal(const Solver& s, double x, double y) {
  Shown p{s};
  return powerOf(p, x, y);
}

double waterContent(const Solver& s, double h) {
  Shown p{s};
  return waterContentOf(s, p, h);
}

double conductivity(const Solver& s, double h) {
  Shown p{s};
  return conductivityOf(s, p, h);
}

double conductivitySlope(const Solver& s, double h) {
  Shown p{s};
  return conductivitySlopeOf(s, p, h);
}

double moistureCapacity(const Solver& s, double h) {
  Shown p{s};
  return moistureCapacityOf(s, p, h);
}

bool headValueCounted(const Solver& s, HeadFunction which, double h, double& value, uint8_t& notices) {
  Counted c;
  try {
    switch (which) {
      case kConductivity: value = conductivityOf(s, c, h); break;
      case kConductivitySlope: value = conductivitySlopeOf(s, c, h); break;
      case kWaterContent: value = waterContentOf(s, c, h); break;
      case kMoistureCapacity: value = moistureCapacityOf(s, c, h); break;
    }
  } catch (const WouldStop&) {
    return false;
  }
  notices = static_cast<uint8_t>(c.notices);  // a few at most: one per power
  return true;
}

// Inverse of waterContent: the default thetaInitial 0.1 gives ratio 8 and a head of about -0.84. A
// content equal to thetaRes stops the run with a division by zero.
double headAtContent(const Solver& s, double theta) {
  const SolverInputs& in = s.inputs;
  const double ratio = quot(s, in.thetaSat - in.thetaRes, theta - in.thetaRes);
  const double a = powerReal(s, ratio, quot(s, 1.0, s.shapeM));
  const double b = powerReal(s, a - 1.0, quot(s, 1.0, in.shapeN));
  return in.headScale * b;
}

// ------------------------------------------ values at a cell, through the memo

namespace {

// A value of the head table that is not clean: the notices its evaluation
// showed are shown again, or the function is called where it would stop
// the run. Either way the visit and the sweep under way are not recorded.
[[gnu::noinline]] double takeUncleanValue(Solver& s, const HeadValues& v, HeadFunction which, double value,
                                          double (*function)(const Solver&, double), double h) {
  if (v.calls & (1u << which)) {
    memoFellBack(s.memo);
    return function(s, h);
  }
  if (v.notices[which] != 0) {
    memoFellBack(s.memo);
    for (int k = 0; k < v.notices[which]; ++k) dataError(s);
  }
  return value;
}

// The clean values of the head of cell (i, j) as it stands, from the cell's
// copy or else from the head table (then copied beside the cell); null
// when they are not all clean (the caller falls back as below). Reuse on,
// during a sweep only.
// cleanValuesOf: the same for head h of the cell with index `cell`,
// whether or not the grid holds h there now.
inline const CellHeadValues* cleanValuesOf(Solver& s, int cell, double h) {
  const uint64_t bits = memoBits(h);
  CellHeadValues& c = s.memo.cellHeads[cell];
  if (c.head == bits && bits != kNoHead) [[likely]]
    return &c;
  const HeadValues* v = memoHeadEntry(s, s.memo, h);
  if (!v || !v->clean) [[unlikely]]
    return nullptr;
  c = {bits, v->conductivity, v->conductivitySlope, v->waterContent, v->moistureCapacity};
  return &c;
}
inline const CellHeadValues* cleanValuesAt(Solver& s, int i, int j) {
  return cleanValuesOf(s, HeadGrid::index(i, j), s.head(i, j));
}

// K, K', theta and C of the head of cell (i, j) as it stands. With reuse on,
// during a sweep, they come from the memo's head table; otherwise from the
// functions above.
inline double valueAt(Solver& s, int i, int j, HeadFunction which, double CellHeadValues::*clean,
                      double HeadValues::*memoised, double (*function)(const Solver&, double)) {
  const double h = s.head(i, j);
  if (s.reuse && s.memo.inSweep) {
    if (const CellHeadValues* c = cleanValuesAt(s, i, j)) [[likely]]
      return c->*clean;
    if (const HeadValues* v = memoHeadEntry(s, s.memo, h)) [[likely]]
      return takeUncleanValue(s, *v, which, v->*memoised, function, h);
    memoFellBack(s.memo);
  }
  return function(s, h);
}

inline double conductivityAt(Solver& s, int i, int j) {
  return valueAt(s, i, j, kConductivity, &CellHeadValues::conductivity, &HeadValues::conductivity, conductivity);
}
inline double conductivitySlopeAt(Solver& s, int i, int j) {
  return valueAt(s, i, j, kConductivitySlope, &CellHeadValues::conductivitySlope, &HeadValues::conductivitySlope,
                 conductivitySlope);
}
inline double waterContentAt(Solver& s, int i, int j) {
  return valueAt(s, i, j, kWaterContent, &CellHeadValues::waterContent, &HeadValues::waterContent, waterContent);
}
inline double moistureCapacityAt(Solver& s, int i, int j) {
  return valueAt(s, i, j, kMoistureCapacity, &CellHeadValues::moistureCapacity, &HeadValues::moistureCapacity,
                 moistureCapacity);
}

// K and K' of the head of cell (i, j) at once, when the memo holds both
// clean (reuse on, during a sweep): one look-up instead of two. Taking a
// clean value shows nothing and stops nothing, so it may come before the
// operations between the two; false: the caller takes them one by one as
// usual.
inline bool cleanConductivities(Solver& s, int i, int j, double& k, double& slope) {
  if (!(s.reuse && s.memo.inSweep)) return false;
  const CellHeadValues* c = cleanValuesAt(s, i, j);
  if (!c) return false;
  k = c->conductivity;
  slope = c->conductivitySlope;
  return true;
}

// The head at 0.9 theta_s, evaluated at every visit; once a sweep with reuse on.
inline double headNearSaturation(Solver& s) {
  if (s.reuse && s.memo.inSweep)
    if (const double* h = memoHeadNearSaturation(s, s.memo)) return *h;
  return headAtContent(s, s.inputs.thetaSat * 0.9);
}

}  // namespace

// ------------------------------------------- initial state, pond and edges

void prepareSolver(Solver& s) {
  const SolverInputs& in = s.inputs;
  // The order matters: condExponent and headAtContent both need shapeM. shapeN = 2 makes shapeM
  // zero, and the next quotient stops the run.
  s.shapeM = 1.0 - quot(s, 2.0, in.shapeN);
  s.condExponent = quot(s, 1.0, s.shapeM) + 2.0;
  s.headInitial = headAtContent(s, in.thetaInitial);

  const int d = in.pondDepth;
  for (int i = kMinI; i <= kMaxI; ++i) {
    double v = 0.0;
    for (int j = kMinJ; j <= kMaxJ; ++j) {
      // With pondDepth 25, rows -30 to -26 are air, row -25 has head 0 and row -1 reaches 0.24.
      if (i <= 19 && j <= -1) {
        if (j <= -d - 1) {
          s.head(i, j) = 0.0;  // pit air
        } else {
          s.head(i, j) = v;  // pit water, hydrostatic from its surface
          v = v + 0.01;
        }
      } else {
        s.head(i, j) = s.headInitial;
      }
    }
  }
  // The sweep does not write headNew for the pit water, so acceptNewHeads keeps restoring the
  // values copied here.
  s.headNew = s.head;
}

void applyPondFirstStep(Solver& s, int i, int j) {
  const int d = s.inputs.pondDepth;
  if (j == 0 && i >= 1 && i <= 19) s.head(i, 0) += d / 100.0;
  if (i == 20 && j >= -d && j <= 0) s.head(20, j) += (d + j) / 100.0;
  if (i >= 1 && i <= 19 && j == 0) s.head(i, -1) = (d - 1) / 100.0;
}

void applyPondAndSaturation(Solver& s, int i, int j) {
  const SolverInputs& in = s.inputs;
  const int d = in.pondDepth;
  if (i >= 1 && i <= 19 && j == 0) s.head(i, -1) = (d - 1) / 100.0;
  if (j == 0 && i >= 1 && i <= 19) s.head(i, 0) += d / 100.0;
  if (i == 20 && j >= -d && j <= 0) s.head(20, j) += (d + j) / 100.0;
  double& h = s.head(i, j);
  if (j >= 0 && j <= 69 && h >= 0.0) h = d / 100.0;
  s.headNearSat = headNearSaturation(s);
  if (i >= 20 && j <= -d - 1 && h >= s.headNearSat) h = 0.0;
  if (i >= 20 && j >= -d && j <= -1 && h >= s.headNearSat) h = d / 100.0;
  if (j >= 0 && j <= 69 && h >= s.headNearSat) h = d / 100.0;
}

// Copying the adjacent head leaves no gradient across the wall above the water, the top row, the
// outer column and the centre line.
void mirrorHead(Solver& s, int i, int j) {
  const int d = s.inputs.pondDepth;
  if (i == 20 && j <= -d - 1) s.head(19, j) = s.head(20, j);
  if (j == -30 && i >= 20) s.head(i, -30) = s.head(i, -29);
  if (i == 40) s.head(40, j) = s.head(39, j);
  // In the first sweep row 69 is visited before this line runs and still sees headInitial below
  // it; later sweeps find the 0 stored by acceptNewHeads.
  if (j == 70) s.head(i, 70) = 0.0;
  if (i == 0 && j >= 0) s.head(0, j) = s.head(1, j);
}

// Columns 0 and 19 and row -30 copy cells that this sweep has yet to update, so they lag one step;
// column 40 copies updated ones. mirrorHead refreshes the lagging edges before the next updates
// read them.
void mirrorHeadNew(Solver& s, int i, int j) {
  const int d = s.inputs.pondDepth;
  // Column 19, not 20 as in mirrorHead: visited before the wall, it copies the wall's new head of the step before.
  if (i == 19 && j <= -d - 1) s.headNew(19, j) = s.headNew(20, j);
  if (j == -30 && i >= 20) s.headNew(i, -30) = s.headNew(i, -29);
  if (i == 40) s.headNew(40, j) = s.headNew(39, j);
  if (j == 70) s.headNew(i, 70) = 0.0;
  if (i == 0 && j >= 0) s.headNew(0, j) = s.headNew(1, j);
}

void acceptNewHeads(Solver& s) {
  // The bottom row's new heads are 0, then every head takes its new head.
  for (int i = kMinI; i <= kMaxI; ++i) s.headNew(i, 70) = 0.0;
  s.head.cells = s.headNew.cells;
}

// ------------------------------------------------------------- one cell

void setZoneWeight(Solver& s, int i, int j) {
  // updateHead scales the vertical terms by this weight and the horizontal ones by one minus it,
  // so the default 1.0 below the pit switches horizontal flow off there.
  const SolverInputs& in = s.inputs;
  if (i <= 19) {
    if (j >= 0) s.zoneWeight = in.weightBelowPit;  // a pit cell keeps the previous value
  } else if (j >= 0) {
    s.zoneWeight = in.weightBelowSide;
  } else if (j >= -static_cast<int>(in.pondDepth)) {
    s.zoneWeight = in.weightBesideWater;
  } else {
    s.zoneWeight = in.weightBesideDry;
  }
}

namespace {

// Each sets its working values of cell (i, j) in w, whatever w held.
[[gnu::always_inline]] inline void verticalCoefficients(Solver& s, int i, int j, CellWork& w) {
  const SolverInputs& in = s.inputs;
  const double ks = in.condSat;
  w.condZ = ks;
  w.condZSlope = 0.0;
  w.cellExcess = 0.0;
  if (isPitBottom(i, j)) {
    const double h = s.head(i, j);
    if (h >= 0.0) {
      w.condZ = ks;
      w.cellExcess = (in.thetaSat - in.thetaInitial) * cellVolume(s);
    } else {
      w.condZ = sqrtReal(s, conductivityAt(s, i, j + 1) * ks);
      w.cellExcess = (waterContentAt(s, i, j) - in.thetaInitial) * cellVolume(s);
    }
    return;
  }
  if (!isInteriorSoil(i, j)) return;
  const double h = s.head(i, j), hu = s.head(i, j - 1), hl = s.head(i, j + 1);
  if (h < 0.0) {
    if (hu >= 0.0 && hl < 0.0) {  // a
      w.condZ = sqrtReal(s, conductivityAt(s, i, j + 1) * ks);
    } else if (hu < 0.0 && hl >= 0.0) {  // b
      w.condZ = sqrtReal(s, conductivityAt(s, i, j - 1) * ks);
    } else if (hu >= 0.0 && hl >= 0.0) {  // d
      w.condZ = ks;
    } else if (double kl1, sl1, ku1, su1;
               cleanConductivities(s, i, j + 1, kl1, sl1) && cleanConductivities(s, i, j - 1, ku1, su1)) {  // e
      w.condZ = sqrtReal(s, kl1 * ku1);
      w.condZSlope = sqrtReal(s, sl1 * su1);
    } else {  // e
      const double kl = conductivityAt(s, i, j + 1);
      const double ku = conductivityAt(s, i, j - 1);
      w.condZ = sqrtReal(s, kl * ku);
      const double sl = conductivitySlopeAt(s, i, j + 1);
      const double su = conductivitySlopeAt(s, i, j - 1);
      w.condZSlope = sqrtReal(s, sl * su);
    }
    w.cellExcess = (waterContentAt(s, i, j) - in.thetaInitial) * cellVolume(s);
  } else if (hu >= 0.0 && hl >= 0.0) {  // c
    w.cellExcess = (in.thetaSat - in.thetaInitial) * cellVolume(s);
  }
  // Saturated with an unsaturated vertical neighbour: Ks, 0 and no volume.
}

[[gnu::always_inline]] inline void horizontalCoefficients(Solver& s, int i, int j, CellWork& w) {
  const SolverInputs& in = s.inputs;
  const double ks = in.condSat;
  w.condX = ks;
  w.condXSlope = 0.0;
  if (i == 20 && j <= -1) {  // wall column: the inner neighbour is the pit
    if (s.head(20, j) >= 0.0) return;
    // K and K' of the outer neighbour (21, j) whatever its sign.
    if (j >= -static_cast<int>(in.pondDepth)) {
      w.condX = sqrtReal(s, conductivityAt(s, 21, j) * ks);
    } else if (double k, slope; cleanConductivities(s, 21, j, k, slope)) {
      w.condX = sqrtReal(s, k * k);
      w.condXSlope = sqrtReal(s, slope * slope);
    } else {
      const double k1 = conductivityAt(s, 21, j);
      const double k2 = conductivityAt(s, 21, j);
      w.condX = sqrtReal(s, k1 * k2);
      const double s1 = conductivitySlopeAt(s, 21, j);
      const double s2 = conductivitySlopeAt(s, 21, j);
      w.condXSlope = sqrtReal(s, s1 * s2);
    }
    return;
  }
  if (!((i >= 21 && i <= 39 && j <= -1) || (i >= 1 && i <= 39 && j >= 0 && j <= 69))) return;
  const double h = s.head(i, j), hw = s.head(i - 1, j), he = s.head(i + 1, j);
  if (h >= 0.0) return;                 // c, and saturated with an unsaturated neighbour
  if (hw >= 0.0 && he < 0.0) {          // a
    w.condX = sqrtReal(s, conductivityAt(s, i + 1, j) * ks);
  } else if (hw < 0.0 && he >= 0.0) {   // b
    w.condX = sqrtReal(s, conductivityAt(s, i - 1, j) * ks);
  } else if (double ke1, se1, kw1, sw1; hw < 0.0 && he < 0.0 && cleanConductivities(s, i + 1, j, ke1, se1) &&
                                        cleanConductivities(s, i - 1, j, kw1, sw1)) {  // e
    w.condX = sqrtReal(s, ke1 * kw1);
    w.condXSlope = sqrtReal(s, se1 * sw1);
  } else if (hw < 0.0 && he < 0.0) {    // e
    const double ke = conductivityAt(s, i + 1, j);
    const double kw = conductivityAt(s, i - 1, j);
    w.condX = sqrtReal(s, ke * kw);
    const double se = conductivitySlopeAt(s, i + 1, j);
    const double sw = conductivitySlopeAt(s, i - 1, j);
    w.condXSlope = sqrtReal(s, se * sw);
  }                                     // d keeps Ks and 0
}

[[gnu::always_inline]] inline void capacityOf(Solver& s, int i, int j, CellWork& w) {
  w.capacity = 1.0;
  if (isInteriorSoil(i, j)) {
    if (s.head(i, j) < 0.0) w.capacity = moistureCapacityAt(s, i, j);
  }
}

}  // namespace

// The working values of cell (i, j): the operations of the three parts in
// their order.
namespace {
[[gnu::always_inline]] inline CellWork cellWorkOf(Solver& s, int i, int j) {
  CellWork w;
  verticalCoefficients(s, i, j, w);
  horizontalCoefficients(s, i, j, w);
  capacityOf(s, i, j, w);
  return w;
}
}  // namespace

CellWork cellWork(Solver& s, int i, int j) { return cellWorkOf(s, i, j); }

void computeVerticalCoefficients(Solver& s, int i, int j) {
  CellWork w = s.work();
  verticalCoefficients(s, i, j, w);
  s.setWork(w);
}

void computeHorizontalCoefficients(Solver& s, int i, int j) {
  CellWork w = s.work();
  horizontalCoefficients(s, i, j, w);
  s.setWork(w);
}

void computeCapacity(Solver& s, int i, int j) {
  CellWork w = s.work();
  capacityOf(s, i, j, w);
  s.setWork(w);
}

namespace {

// The diffusion numbers of the cell being updated, from its coefficients.
DiffusionNumbers diffusionNumbers(const Solver& s) {
  const double t = static_cast<double>(s.timeStep), c = s.capacity;
  const double dx = s.inputs.spacingX, dz = s.inputs.spacingZ;
  return {((s.condZ / c) * t) / (dz * dz), ((s.condX / c) * t) / (dx * dx)};
}

void takeDiffusionNumbers(Solver& s, DiffusionNumbers d) {
  if (d.vertical > s.maxDiffusionNumber) s.maxDiffusionNumber = d.vertical;
  if (d.horizontal > s.maxDiffusionNumber) s.maxDiffusionNumber = d.horizontal;
}

// K/C of the cell being updated, vertically and horizontally: the first
// quotient of its diffusion numbers.
DiffusionNumbers diffusionRatios(const Solver& s) { return {s.condZ / s.capacity, s.condX / s.capacity}; }

// takeDiffusionNumbers from the ratios, with reuse on. For a time step above
// 0 a diffusion number (K/C dt) / dz^2 never falls as K/C grows, so a ratio
// no greater than the largest of the sweep so far cannot raise
// maxDiffusionNumber: only a greater one has its number computed.
// maxDiffusionNumber is after every cell what takeDiffusionNumbers leaves.
[[gnu::always_inline]] inline void takeDiffusionRatios(Solver& s, DiffusionNumbers q) {
  const double t = static_cast<double>(s.timeStep);
  const double dx = s.inputs.spacingX, dz = s.inputs.spacingZ;
  const bool rising = t > 0.0;
  SolverMemo& m = s.memo;
  if (!rising || q.vertical > m.largestRatioZ) {
    if (rising) m.largestRatioZ = q.vertical;
    const double d = (q.vertical * t) / (dz * dz);
    if (d > s.maxDiffusionNumber) s.maxDiffusionNumber = d;
  }
  if (!rising || q.horizontal > m.largestRatioX) {
    if (rising) m.largestRatioX = q.horizontal;
    const double d = (q.horizontal * t) / (dx * dx);
    if (d > s.maxDiffusionNumber) s.maxDiffusionNumber = d;
  }
}

// updateHead, giving the diffusion numbers it took (none for a saturated
// cell); with kReusing, the ratios it took by takeDiffusionRatios.
template <bool kReusing>
DiffusionNumbers updateHeadTaking(Solver& s, int i, int j) {
  const double h = s.head(i, j);
  if (h >= 0.0) {
    s.headNew(i, j) = 0.0;
    return {};
  }
  const SolverInputs& in = s.inputs;
  const double hu = s.head(i, j - 1), hl = s.head(i, j + 1);
  const double hw = s.head(i - 1, j), he = s.head(i + 1, j);
  const double t = static_cast<double>(s.timeStep);
  const double w = s.zoneWeight, c = s.capacity;
  const double dx = in.spacingX, dz = in.spacingZ;

  const double fz2 = quot(s, (t * w) * s.condZ, c);
  const double fz1 = quot(s, (t * w) * s.condZSlope, c);
  const double fx2 = quot(s, (1.0 - w) * (t * s.condX), c);
  const double fx1 = quot(s, (1.0 - w) * (t * s.condXSlope), c);
  DiffusionNumbers d;
  if constexpr (kReusing) {
    d = diffusionRatios(s);
    takeDiffusionRatios(s, d);
  } else {
    d = diffusionNumbers(s);
    takeDiffusionNumbers(s, d);
  }
  const double gz = quot(s, hl - h, dz);
  const double gx = quot(s, he - h, dx);

  double v = quot(s, ((hu - h * 2.0) + hl) * fz2, dz * dz);
  v = v + (gz * gz) * fz1;
  v = v - gz * fz1;
  v = v + quot(s, ((hw - h * 2.0) + he) * fx2, dx * dx);
  v = v + (gx * gx) * fx1;
  v = v + h;
  if (!(std::fabs(v) <= kReal48Max)) [[unlikely]]
    fail(s, solver_rte::FloatOverflow, "Floating point overflow in the head update");
  s.headNew(i, j) = v;
  return d;
}

}  // namespace

void updateHead(Solver& s, int i, int j) { updateHeadTaking<false>(s, i, j); }

namespace {

// The operands of an interior cell's coefficients and update: h, hu, hl, hw, he.
std::array<double, 5> fiveHeads(const Solver& s, int i, int j) {
  return {s.head(i, j), s.head(i, j - 1), s.head(i, j + 1), s.head(i - 1, j), s.head(i + 1, j)};
}

// With reuse on, an unsaturated interior cell whose five heads, time step
// and weight are those of its last recorded visit takes that visit's
// working values, volume and new head instead of computing them; otherwise
// it computes them and records the visit. (A saturated cell computes no
// power: its visit is cheaper than the look-up.)
void reusingVisit(Solver& s, int i, int j) {
  const std::array<double, 5> heads = fiveHeads(s, i, j);
  if (const VisitRecord* r = memoVisit(s.memo, HeadGrid::index(i, j), heads, s.zoneWeight, s.timeStep)) {
    s.setWork(r->work);
    s.headNew(i, j) = r->headNew;
    takeDiffusionRatios(s, r->ratios);
    return;
  }
  s.setWork(cellWorkOf(s, i, j));
  const DiffusionNumbers d = updateHeadTaking<true>(s, i, j);
  rememberVisit(s, i, j, heads, d);
}

}  // namespace

void visitCell(Solver& s, int i, int j) {
  setZoneWeight(s, i, j);
  if (i <= 18 && j <= -static_cast<int>(s.inputs.pondDepth) - 1) return;  // pit air
  if (s.stepNumber == 1)
    applyPondFirstStep(s, i, j);
  else
    applyPondAndSaturation(s, i, j);
  mirrorHead(s, i, j);
  if (s.reuse && s.memo.inSweep && isInteriorSoil(i, j) && s.head(i, j) < 0.0) {
    reusingVisit(s, i, j);
  } else {
    s.setWork(cellWorkOf(s, i, j));
    if (isInteriorSoil(i, j)) updateHead(s, i, j);
  }
  mirrorHeadNew(s, i, j);
  s.volumeConsumed = s.volumeConsumed + s.cellExcess;
}

// ------------------------------------------------------------------ driver

void computeSchedule(Solver& s) {
  const SolverInputs& in = s.inputs;
  int32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    // Minutes over seconds, times 60. The defaults give 11, 25.57 rounded to 26, 54, and 86.67
    // rounded to 87, in total 178 steps; a zero periodStep stops the run.
    const double steps = quot(s, static_cast<double>(in.periodMinutes[k]), static_cast<double>(in.periodStep[k])) * 60.0;
    const double r = std::round(steps);  // halves away from zero
    if (r < -32768.0 || r > 32767.0) {
      const std::string what = "Range check error: step count of period " + std::to_string(k + 1) + " beyond 16 bits";
      solverFailure(s, solver_rte::RangeCheck, what);
    }
    s.periodSteps[k] = static_cast<int16_t>(r);
    sum += s.periodSteps[k];
  }
  // A total beyond 16 bits would wrap and run a wrong number of steps.
  if (sum < -32768 || sum > 32767)
    fail(s, solver_rte::RangeCheck, "Range check error: total step count beyond 16 bits");
  s.totalSteps = static_cast<int16_t>(sum);

  char line[96];
  std::snprintf(line, sizeof line, "%5d%5d%5d%5d%12d\r\n", s.periodSteps[0], s.periodSteps[1], s.periodSteps[2],
                s.periodSteps[3], static_cast<int>(s.totalSteps));
  writeScreen(s, line);
}

// A period includes its last step. The default counts end at 11, 37, 91 and 178, so step 38 takes
// the third step length.
void chooseTimeStep(Solver& s) {
  // Period ends as 16-bit sums.
  const int16_t p1 = s.periodSteps[0];
  const int16_t p2 = static_cast<int16_t>(static_cast<uint16_t>(p1) + static_cast<uint16_t>(s.periodSteps[1]));
  const int16_t p3 = static_cast<int16_t>(static_cast<uint16_t>(p2) + static_cast<uint16_t>(s.periodSteps[2]));
  const int32_t n = s.stepNumber;
  if (n <= p1) s.timeStep = s.inputs.periodStep[0];
  if (p1 < n && n <= p2) s.timeStep = s.inputs.periodStep[1];
  if (p2 < n && n <= p3) s.timeStep = s.inputs.periodStep[2];
  if (p3 < n && n <= s.totalSteps) s.timeStep = s.inputs.periodStep[3];
}

namespace {

// Opens the memo for one sweep when reuse is on, and closes it however the
// sweep ends (a run-time error may leave it by an exception).
struct MemoSweep {
  Solver& s;
  bool open;
  explicit MemoSweep(Solver& solver) : s(solver), open(solver.reuse) {
    if (open) beginMemoSweep(s);
  }
  ~MemoSweep() {
    if (open) endMemoSweep(s);
  }
  MemoSweep(const MemoSweep&) = delete;
  MemoSweep& operator=(const MemoSweep&) = delete;
};

}  // namespace

namespace {

// The rest of the visit of an interior soil cell with nothing to mirror,
// from the working values to the volume, with reuse on.
inline void visitSoil(Solver& s, int i, int j) {
  const SolverInputs& in = s.inputs;
  if (s.head(i, j) < 0.0) {
    reusingVisit(s, i, j);
  } else {
    // cellWork and updateHead of a saturated cell here: Ks and 0 both
    // ways, the saturated volume where both vertical neighbours are
    // saturated too, capacity 1 and a new head of 0.
    const double ks = in.condSat;
    s.condZ = ks, s.condZSlope = 0.0, s.condX = ks, s.condXSlope = 0.0, s.capacity = 1.0;
    s.cellExcess = (s.head(i, j - 1) >= 0.0 && s.head(i, j + 1) >= 0.0)
                       ? (in.thetaSat - in.thetaInitial) * cellVolume(s) : 0.0;
    s.headNew(i, j) = 0.0;
  }
  s.volumeConsumed = s.volumeConsumed + s.cellExcess;
}

// visitCell for a soil cell below the ground away from every edge and from
// the pit's rim (i 1..39, j 1..69), with reuse on: the same operations in
// the same order, without the rules that never hold there (no pond head, no
// mirror, no pit air).
void visitInnerSoil(Solver& s, int i, int j) {
  const SolverInputs& in = s.inputs;
  s.zoneWeight = i <= 19 ? in.weightBelowPit : in.weightBelowSide;
  double& h = s.head(i, j);
  if (s.stepNumber != 1) {
    const int d = in.pondDepth;
    if (h >= 0.0) h = d / 100.0;
    s.headNearSat = headNearSaturation(s);
    if (h >= s.headNearSat) h = d / 100.0;
  }
  visitSoil(s, i, j);
}

// visitCell for a soil cell beside the pit away from the wall and the edges
// (i 21..39, j -29..-1), with reuse on: no pond head, no mirror.
void visitBesidePit(Solver& s, int i, int j) {
  const SolverInputs& in = s.inputs;
  const int d = in.pondDepth;
  s.zoneWeight = j >= -d ? in.weightBesideWater : in.weightBesideDry;
  double& h = s.head(i, j);
  if (s.stepNumber != 1) {
    s.headNearSat = headNearSaturation(s);
    if (j <= -d - 1 && h >= s.headNearSat) h = 0.0;
    if (j >= -d && h >= s.headNearSat) h = d / 100.0;
  }
  visitSoil(s, i, j);
}

// visitCell for every cell of the edge column i (0 or 40) in turn, with
// reuse on: each visit's rules change only the cell's own head, which its
// mirror then replaces by the neighbour's (column 1's as the sweep found it,
// column 39's as its visit left it), and so on for the new heads; its
// working values are Ks, 0, 0, Ks, 0, 1 and it adds no volume. False, having
// changed nothing: the head near saturation is not in the memo (its
// evaluation may show the notice); the caller visits the cells one by one.
bool visitEdgeColumn(Solver& s, int i) {
  const SolverInputs& in = s.inputs;
  const bool rules = s.stepNumber != 1;
  if (rules) {
    const double* ns = memoHeadNearSaturation(s, s.memo);
    if (!ns) return false;
    s.headNearSat = *ns;
  }
  const int inner = i == kMinI ? 1 : kMaxI - 1;
  // Column 0's cells below the ground mirror column 1; its pit cells keep
  // their heads (pit air is not visited at all). Column 40 mirrors all of
  // column 39. Both end with the bottom row's 0, then the mirror (column
  // 0 takes column 1's head there too).
  const int first = i == kMinI ? 0 : kMinJ;
  for (int j = first; j <= kMaxJ - 1; ++j) {
    s.head(i, j) = s.head(inner, j);
    s.headNew(i, j) = s.headNew(inner, j);
  }
  s.head(i, kMaxJ) = i == kMinI ? s.head(inner, kMaxJ) : 0.0;
  s.headNew(i, kMaxJ) = i == kMinI ? s.headNew(inner, kMaxJ) : 0.0;
  s.zoneWeight = i == kMinI ? in.weightBelowPit : in.weightBelowSide;
  const double ks = in.condSat;
  s.setWork({ks, 0.0, 0.0, ks, 0.0, 1.0});
  s.volumeConsumed = s.volumeConsumed + 0.0;  // as the visits' additions of 0 leave it
  return true;
}

// A run of soil cells of column i, j0..j1 (the inner soil, j 1..69, or the
// soil beside the pit, j -29..-1 of i 21..39), visited as one block with
// reuse on: each cell's pond and saturation rules, then its look-ups, then
// the arithmetic of all the cells that compute their visit at once
// (computeBlock), then, in visit order, what each visit leaves: new head,
// diffusion numbers, volume, record. A cell reads its neighbours as the
// visit one by one finds them: above it and inside it (visited before) as
// their rules left them, below it and outside it (visited after) as the
// sweep found them. False, having changed nothing: some cell would show a
// notice, call a function or stop the run; the caller then visits the
// cells one by one, which shows, calls or stops in its place.
// One block's visit (visitSoilBlock), step by step: gather (each cell's
// rules and look-ups, in visit order), deliver the heads new to the table,
// compute (computeBlock), then write back or undo.
struct SoilBlock {
  // A place that waits for the values of a head reserved in the table.
  struct Wanted {
    double* first;  // K, or theta
    double* second;  // K' (or null), or C
    const HeadValues* slot;
    int cell;  // whose copy takes the values too
    bool own;  // theta and C; else K and K'
  };
  static constexpr int kWantedMax = 5 * kBlockLanes;

  Solver& s;
  const SolverInputs& in;
  SolverMemo& memo;
  const int i, j0, j1, n;
  const bool besidePit, rules;
  const double nearSat, ks, satExcess;
  double* const col;          // col[j]: head(i, j)
  const double* const west;   // head(i - 1, j)
  const double* const east;   // head(i + 1, j)

  // The heads as the sweep found them (pre; pre[n]: the one below the
  // block), kept to undo the rules if the block gives up.
  std::array<double, kBlockLanes + 1> pre;
  std::array<double, kBlockLanes> weight;
  int ruled = 0;  // cells whose rules are applied

  // Each cell: saturated (0), replayed (1) or computed (2, lane lane[k]).
  // (Not bytes: a byte's store could stand for any member, which the loops
  // would then read again.)
  BlockLanes lanes;
  std::array<int32_t, kBlockLanes> kind;
  std::array<int32_t, kBlockLanes> lane;
  std::array<const VisitRecord*, kBlockLanes> replay;
  int m = 0;  // lanes in use

  std::array<Wanted, kWantedMax> wanted;
  std::array<HeadValues*, kWantedMax> pending;
  int wantedCount = 0, pendingCount = 0;

  SoilBlock(Solver& solver, int column, int first, int last, bool beside, double headNearSat)
      : s(solver),
        in(solver.inputs),
        memo(solver.memo),
        i(column),
        j0(first),
        j1(last),
        n(last - first + 1),
        besidePit(beside),
        rules(solver.stepNumber != 1),
        nearSat(headNearSat),
        ks(solver.inputs.condSat),
        satExcess((solver.inputs.thetaSat - solver.inputs.thetaInitial) * cellVolume(solver)),
        col(&solver.head.cells[HeadGrid::index(column, 0)]),
        west(&solver.head.cells[HeadGrid::index(column - 1, 0)]),
        east(&solver.head.cells[HeadGrid::index(column + 1, 0)]) {}

  // A computed cell takes its head values from the cell's copy or the head
  // table as the visit one by one does; a head new to the table is only
  // reserved there, and evaluated with the block's other new heads once
  // every cell is gathered. False: the head cannot be held, or its values
  // are not clean.
  [[gnu::always_inline]] bool take(int cell, double h, double* first, double* second, bool own) {
    const uint64_t bits = memoBits(h);
    CellHeadValues& c = memo.cellHeads[cell];
    if (c.head != bits || bits == kNoHead) [[unlikely]] {
      const HeadValues* v = memoHeadSlot(memo, bits, pending.data(), pendingCount);
      if (!v) return false;
      if (v->calls & kHeadPending) {
        wanted[wantedCount++] = {first, second, v, cell, own};
        return true;
      }
      if (!v->clean) return false;
      c = {bits, v->conductivity, v->conductivitySlope, v->waterContent, v->moistureCapacity};
    }
    if (own) {
      *first = c.waterContent, *second = c.moistureCapacity;
    } else {
      *first = c.conductivity;
      if (second) *second = c.conductivitySlope;
    }
    return true;
  }

  // Cell k's rules, as its visit applies them first; the cell below is not
  // visited yet, so it is read as the sweep found it. Gives the head they
  // leave.
  [[gnu::always_inline]] double applyRules(int k) {
    const int j = j0 + k, d = in.pondDepth;
    double h = col[j];
    pre[k] = h;
    if (besidePit) {
      weight[k] = j >= -d ? in.weightBesideWater : in.weightBesideDry;
      if (rules) {
        if (j <= -d - 1 && h >= nearSat) h = 0.0;
        if (j >= -d && h >= nearSat) h = d / 100.0;
      }
    } else {
      weight[k] = i <= 19 ? in.weightBelowPit : in.weightBelowSide;
      if (rules) {
        if (h >= 0.0) h = d / 100.0;
        if (h >= nearSat) h = d / 100.0;
      }
    }
    col[j] = h;
    ++ruled;
    return h;
  }

  // The conductivities lane m needs: vertically d, b (the cell above), a
  // (the cell below), e otherwise; horizontally a (outside), b (inside), e
  // (both), d otherwise. False as take.
  [[gnu::always_inline]] bool takeConductivities(int cell) {
    const double hu = lanes.hu[m], hl = lanes.hl[m], hw = lanes.hw[m], he = lanes.he[m];
    bool found = true;
    lanes.zKs[m] = 0.0, lanes.zSA[m] = 0.0, lanes.zSB[m] = 0.0, lanes.zB[m] = ks;
    if (hu >= 0.0 && hl >= 0.0) {
      lanes.zKs[m] = 1.0, lanes.zA[m] = 0.0, lanes.zB[m] = 0.0;
    } else if (hu < 0.0 && hl >= 0.0) {
      found = take(cell - 1, hu, &lanes.zA[m], nullptr, false);
    } else if (hu >= 0.0 && hl < 0.0) {
      found = take(cell + 1, hl, &lanes.zA[m], nullptr, false);
    } else {
      found = take(cell + 1, hl, &lanes.zA[m], &lanes.zSA[m], false) &&
              take(cell - 1, hu, &lanes.zB[m], &lanes.zSB[m], false);
    }
    lanes.xKs[m] = 0.0, lanes.xSA[m] = 0.0, lanes.xSB[m] = 0.0, lanes.xB[m] = ks;
    if (hw >= 0.0 && he < 0.0) {
      found = found && take(cell + kRows, he, &lanes.xA[m], nullptr, false);
    } else if (hw < 0.0 && he >= 0.0) {
      found = found && take(cell - kRows, hw, &lanes.xA[m], nullptr, false);
    } else if (hw < 0.0 && he < 0.0) {
      found = found && take(cell + kRows, he, &lanes.xA[m], &lanes.xSA[m], false) &&
              take(cell - kRows, hw, &lanes.xB[m], &lanes.xSB[m], false);
    } else {
      lanes.xKs[m] = 1.0, lanes.xA[m] = 0.0, lanes.xB[m] = 0.0;
    }
    return found;
  }

  // Every cell in visit order: rules, then saturated, replayed or gathered
  // into a lane. False at the first cell whose values are not clean.
  bool gather() {
    pre[n] = col[j1 + 1];
    makeRoomForHeads(memo, static_cast<uint32_t>(5 * n));
    for (int k = 0; k < n; ++k) {
      const int j = j0 + k, cell = HeadGrid::index(i, j);
      const double h = applyRules(k);
      const double hu = col[j - 1], hl = col[j + 1], hw = west[j], he = east[j];
      if (!(h < 0.0)) {
        kind[k] = 0;
        continue;
      }
      if ((replay[k] = memoVisit(memo, cell, {h, hu, hl, hw, he}, weight[k], s.timeStep))) {
        kind[k] = 1;
        continue;
      }
      kind[k] = 2;
      lane[k] = m;
      lanes.h[m] = h, lanes.hu[m] = hu, lanes.hl[m] = hl, lanes.hw[m] = hw, lanes.he[m] = he;
      lanes.weight[m] = weight[k];
      const bool found = take(cell, h, &lanes.theta[m], &lanes.capacity[m], true) && takeConductivities(cell);
      ++m;
      if (!found) return false;
    }
    return true;
  }

  // The new heads' values (evaluated even if the block gives up, as every
  // reserved slot must be), then where they were wanted. False: the block
  // gave up already, or a value is not clean.
  bool deliverNewHeads(bool clean) {
    fillHeadValuesTogether(s, pending.data(), pendingCount);
    for (int k = 0; k < wantedCount && clean; ++k) {
      const Wanted& w = wanted[k];
      if (!w.slot->clean) return false;
      const HeadValues& v = *w.slot;
      memo.cellHeads[w.cell] = {v.head, v.conductivity, v.conductivitySlope, v.waterContent, v.moistureCapacity};
      if (w.own) {
        *w.first = v.waterContent, *w.second = v.moistureCapacity;
      } else {
        *w.first = v.conductivity;
        if (w.second) *w.second = v.conductivitySlope;
      }
    }
    return clean;
  }

  void undo() {
    for (int k = 0; k < ruled; ++k) col[j0 + k] = pre[k];
  }

  // What each visit leaves, in visit order.
  void writeBack() {
    CellWork work;
    double volume = s.volumeConsumed;
    for (int k = 0; k < n; ++k) {
      const int j = j0 + k;
      if (kind[k] == 0) {
        work = {ks, 0.0, (col[j - 1] >= 0.0 && pre[k + 1] >= 0.0) ? satExcess : 0.0, ks, 0.0, 1.0};
        s.headNew(i, j) = 0.0;
      } else if (kind[k] == 1) {
        work = replay[k]->work;
        s.headNew(i, j) = replay[k]->headNew;
        takeDiffusionRatios(s, replay[k]->ratios);
      } else {
        const int l = lane[k];
        work = {lanes.condZ[l], lanes.condZSlope[l], lanes.excess[l], lanes.condX[l], lanes.condXSlope[l],
                lanes.capacity[l]};
        const DiffusionNumbers ratios{lanes.ratioZ[l], lanes.ratioX[l]};
        s.headNew(i, j) = lanes.headNew[l];
        takeDiffusionRatios(s, ratios);
        recordVisit(memo, HeadGrid::index(i, j), {lanes.h[l], lanes.hu[l], lanes.hl[l], lanes.hw[l], lanes.he[l]},
                    weight[k], s.timeStep, work, lanes.headNew[l], ratios);
      }
      volume = volume + work.cellExcess;
    }
    s.volumeConsumed = volume;
    s.setWork(work);
    s.zoneWeight = weight[n - 1];
    if (rules) s.headNearSat = nearSat;
  }
};

[[gnu::flatten]] bool visitSoilBlock(Solver& s, int i, int j0, int j1, bool besidePit) {
  const SolverInputs& in = s.inputs;
  const double dx = in.spacingX, dz = in.spacingZ;
  if (dx == 0.0 || dz == 0.0 || dx * dx == 0.0 || dz * dz == 0.0) return false;
  double nearSat = 0;
  if (s.stepNumber != 1) {
    const double* ns = memoHeadNearSaturation(s, s.memo);
    if (!ns) return false;
    nearSat = *ns;
  }
  SoilBlock b(s, i, j0, j1, besidePit, nearSat);
  const bool gathered = b.gather();
  const BlockParams p{b.ks, in.thetaInitial, cellVolume(s), static_cast<double>(s.timeStep), dx, dz};
  if (!b.deliverNewHeads(gathered) || !computeBlock(b.lanes, b.m, p)) {
    b.undo();
    return false;
  }
  b.writeBack();
  return true;
}

// visitCell for a cell of the pit (i 1..19, j -30..-1), with reuse on:
// pit air is skipped; water, and the air of column 19, has Ks, 0, no volume
// and capacity 1, and no new head of its own.
void visitPit(Solver& s, int i, int j) {
  const int d = s.inputs.pondDepth;
  if (j <= -d - 1 && i <= 18) return;  // pit air (the zone weight stays)
  if (s.stepNumber != 1) s.headNearSat = headNearSaturation(s);
  const double ks = s.inputs.condSat;
  s.condZ = ks, s.condZSlope = 0.0, s.cellExcess = 0.0, s.condX = ks, s.condXSlope = 0.0, s.capacity = 1.0;
  if (i == 19 && j <= -d - 1) s.headNew(19, j) = s.headNew(20, j);
  s.volumeConsumed = s.volumeConsumed + s.cellExcess;
}

// visitPit for every cell of pit column i (1..19) in turn: the visits of its
// water (and of column 19's air) leave the same head near saturation and
// working values each, column 19's air its mirror, and no volume. False,
// having changed nothing: the head near saturation is not in the memo (its
// evaluation may show the notice); the caller visits the cells one by one.
bool visitPitColumn(Solver& s, int i) {
  const int d = s.inputs.pondDepth;
  const int firstVisited = i == 19 ? kMinJ : (-d - 1 < kMinJ ? kMinJ : -d);  // above it: pit air
  if (firstVisited > -1) return true;  // no cell of the column is visited
  if (s.stepNumber != 1) {
    const double* ns = memoHeadNearSaturation(s, s.memo);
    if (!ns) return false;
    s.headNearSat = *ns;
  }
  const double ks = s.inputs.condSat;
  s.condZ = ks, s.condZSlope = 0.0, s.cellExcess = 0.0, s.condX = ks, s.condXSlope = 0.0, s.capacity = 1.0;
  if (i == 19)
    for (int j = kMinJ; j <= -d - 1 && j <= -1; ++j) s.headNew(19, j) = s.headNew(20, j);
  s.volumeConsumed = s.volumeConsumed + 0.0;  // as the visits' additions of 0 leave it
  return true;
}

// visitCell for the bottom cell (i, 70) of a column i 1..39, with reuse on:
// its head and new head are 0, its working values Ks, 0, 0, Ks, 0, 1, and it
// adds no volume. False, having changed nothing: the head near saturation
// is not in the memo; the caller visits it as any cell.
bool visitBottomCell(Solver& s, int i) {
  const SolverInputs& in = s.inputs;
  if (s.stepNumber != 1) {
    const double* ns = memoHeadNearSaturation(s, s.memo);
    if (!ns) return false;
    s.headNearSat = *ns;
  }
  s.zoneWeight = i <= 19 ? in.weightBelowPit : in.weightBelowSide;
  s.head(i, kMaxJ) = 0.0;
  s.headNew(i, kMaxJ) = 0.0;
  const double ks = in.condSat;
  s.setWork({ks, 0.0, 0.0, ks, 0.0, 1.0});
  s.volumeConsumed = s.volumeConsumed + 0.0;
  return true;
}

}  // namespace

void sweep(Solver& s) {
  s.maxDiffusionNumber = 0;
  const MemoSweep memo(s);
  if (s.reuse && replaySweep(s)) return;
  if (s.reuse) {
    for (int i = kMinI; i <= kMaxI; ++i) {
      if (i == kMinI || i == kMaxI) {
        if (!visitEdgeColumn(s, i))
          for (int j = kMinJ; j <= kMaxJ; ++j) visitCell(s, i, j);
        continue;
      }
      if (i <= 19) {
        if (!visitPitColumn(s, i))
          for (int j = kMinJ; j <= -1; ++j) visitPit(s, i, j);
      } else if (i == 20) {
        for (int j = kMinJ; j <= -1; ++j) visitCell(s, i, j);
      } else {
        visitCell(s, i, kMinJ);
        if (!visitSoilBlock(s, i, -29, -1, true))
          for (int j = -29; j <= -1; ++j) visitBesidePit(s, i, j);
      }
      visitCell(s, i, 0);
      if (!visitSoilBlock(s, i, 1, 69, false))
        for (int j = 1; j <= 69; ++j) visitInnerSoil(s, i, j);
      if (!visitBottomCell(s, i)) visitCell(s, i, kMaxJ);
    }
    rememberSweep(s);
    return;
  }
  for (int i = kMinI; i <= kMaxI; ++i)
    for (int j = kMinJ; j <= kMaxJ; ++j) visitCell(s, i, j);
}

namespace {

// The steps of a scheduled run; result (if any) follows the finished steps.
void runSteps(Solver& s, RunResult* result) {
  s.stepNumber = 0;
  s.elapsedSeconds = 0;
  while (s.stepNumber < s.totalSteps) {
    s.stepNumber = static_cast<int16_t>(s.stepNumber + 1);
    chooseTimeStep(s);
    sweep(s);
    acceptNewHeads(s);
    s.elapsedSeconds += s.timeStep;
    if (s.hooks && s.hooks->reportStep) s.hooks->reportStep(s);
    if (s.hooks && s.hooks->progress) s.hooks->progress(s.stepNumber, s.totalSteps);
    if (result) {
      result->stepsRun = s.stepNumber;
      result->finalVolume = s.volumeConsumed;
      result->elapsedSeconds = s.elapsedSeconds;
      result->volumes.push_back({static_cast<double>(s.elapsedSeconds), s.volumeConsumed});
    }
    s.volumeConsumed = 0.0;
    if (s.hooks && s.hooks->stop && s.hooks->stop->load(std::memory_order_relaxed)) {
      if (result) result->stopped = true;
      return;
    }
  }
}

}  // namespace

void runInfiltration(Solver& s) {
  computeSchedule(s);
  runSteps(s, nullptr);
}

namespace {

// Points s at the run's observer while the run lasts, however it ends.
struct ObservedRun {
  Solver& s;
  const SolverHooks* before;
  ObservedRun(Solver& solver, const SolverHooks& observer) : s(solver), before(solver.hooks) { s.hooks = &observer; }
  ~ObservedRun() { s.hooks = before; }
  ObservedRun(const ObservedRun&) = delete;
  ObservedRun& operator=(const ObservedRun&) = delete;
};

}  // namespace

RunResult run(Solver& s, const SolverInputs& inputs, const SolverHooks& observer) {
  s.inputs = inputs;
  const ObservedRun observed(s, observer);
  s.periodSteps = {};
  s.totalSteps = 0;
  s.stepNumber = 0;
  s.timeStep = 0;
  s.volumeConsumed = 0;
  s.elapsedSeconds = 0;
  s.maxDiffusionNumber = 0;
  RunResult result;
  try {
    prepareSolver(s);
    if (s.hooks && s.hooks->prepared) s.hooks->prepared(s);
    computeSchedule(s);
    result.totalSteps = s.totalSteps;
    if (s.totalSteps > 0) result.volumes.reserve(static_cast<size_t>(s.totalSteps));
    runSteps(s, &result);
  } catch (RunFailure& failure) {
    result.failure = std::move(failure);
  }
  return result;
}

}  // namespace percola

// The memo's evaluations repeat the operations of the hydraulic functions
// in solver.cpp exactly, on powerReal's path for a positive base, the only
// one the ordinary heads take; for any other operands, and wherever the
// functions would stop the run, the evaluation gives up and the functions
// are called instead.
#include "percola/solver/memo.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "percola/solver/calls.h"
#include "percola/solver/solver.h"

namespace percola {

namespace {

inline uint64_t bitsOf(double x) { return memoBits(x); }

// The inputs as their bytes, then the derived parameters the evaluations
// read: any input that differs in any bit gives another basis.
std::vector<unsigned char> basisOf(const Solver& s) {
  std::vector<unsigned char> b(sizeof(SolverInputs) + 2 * sizeof(double));
  std::memcpy(b.data(), &s.inputs, sizeof(SolverInputs));
  std::memcpy(b.data() + sizeof(SolverInputs), &s.shapeM, sizeof(double));
  std::memcpy(b.data() + sizeof(SolverInputs) + sizeof(double), &s.condExponent, sizeof(double));
  return b;
}

void emptyHeadTable(SolverMemo& memo) {
  for (HeadValues& v : memo.heads) v.head = kNoHead;
  memo.headsHeld = 0;
}

// x^y for x > 0 from ln x, as powerReal computes it; false where powerReal
// would stop the run (an exponential or a power beyond the 48-bit range).
[[gnu::always_inline]] inline bool positivePower(double lnX, double y, double& r) {
  if (y > 0.0) {
    const double a = y * lnX;
    if (!(a < kExpArgMax && a > kExpArgMin)) return false;
    r = callExp(a);
    return true;
  }
  if (y == 0.0) {
    r = 1.0;
    return true;
  }
  const double a = std::fabs(y) * lnX;
  if (!(a < kExpArgMax && a > kExpArgMin)) return false;
  r = 1.0 / callExp(a);
  return !(r > kReal48Max);
}

// powerReal(x, y) where it neither shows a notice nor stops the run and x > 0.
bool cleanPower(double x, double y, double& r) {
  if (!(x > 0.0)) return false;
  if (y == 0.0) {
    r = 1.0;
    return true;
  }
  return positivePower(callLog(x), y, r);
}

// The first step of (1 / bm)^(eta - 1) as cleanPower takes it: false where
// 1 / bm is not positive; power when a logarithm is to be raised (lnX),
// else g is the power already.
[[gnu::always_inline]] inline bool startInversePower(double bm, double eta, double& g, double& lnX, bool& power) {
  const double x = 1.0 / bm;
  if (!(x > 0.0)) return false;
  if (eta - 1.0 == 0.0) {
    g = 1.0;
  } else {
    lnX = callLog(x);
    power = true;
  }
  return true;
}

// K, theta, K' and C of a head from its powers (be = (p + 1)^(eta m),
// bm = (p + 1)^m, bm1 = (p + 1)^(m + 1), g = (1 / bm)^(eta - 1),
// pn1 = (h / hg)^(n - 1)), in the functions' operand order; false where
// the last quotients' divisor is 0.
[[gnu::always_inline]] inline bool storeHeadValues(const Solver& s, HeadValues& r, double be, double bm, double bm1,
                                                   double g, double pn1) {
  const SolverInputs& in = s.inputs;
  const double n = in.shapeN, m = s.shapeM, eta = s.condExponent, hg = in.headScale;
  r.conductivity = in.condSat / be;
  r.waterContent = (in.thetaSat - in.thetaRes) / bm + in.thetaRes;
  double f = ((n * m) * eta) * -in.condSat;
  f = f * g;
  f = f * pn1;
  const double den = bm1 * hg;
  if (den == 0.0) return false;
  r.conductivitySlope = f / den;
  const double num = -((m * n) * (in.thetaSat - in.thetaRes)) * pn1;
  r.moistureCapacity = num / den;
  return true;
}

// conductivity, conductivitySlope, waterContent and moistureCapacity of h,
// with their common pieces computed once.
bool evaluateHead(const Solver& s, double h, HeadValues& v) {
  const SolverInputs& in = s.inputs;
  const double n = in.shapeN, m = s.shapeM, eta = s.condExponent, hg = in.headScale;
  if (hg == 0.0) return false;
  const double ratio = h / hg;
  if (!(ratio > 0.0)) return false;
  const double lnRatio = callLog(ratio);
  double p, pn1;  // (h/hg)^n, (h/hg)^(n-1)
  if (!positivePower(lnRatio, n, p) || !positivePower(lnRatio, n - 1.0, pn1)) return false;
  const double lnP1 = callLog(p + 1.0);
  double bm, bm1, be;  // (p+1)^m, (p+1)^(m+1), (p+1)^(eta m)
  if (!positivePower(lnP1, m, bm) || !positivePower(lnP1, m + 1.0, bm1) || !positivePower(lnP1, eta * m, be))
    return false;
  if (be == 0.0 || bm == 0.0) return false;
  double g;
  if (!cleanPower(1.0 / bm, eta - 1.0, g)) return false;
  return storeHeadValues(s, v, be, bm, bm1, g, pn1);
}

// headAtContent(theta) where it neither shows a notice nor stops the run.
bool evaluateHeadAtContent(const Solver& s, double theta, double& h) {
  const SolverInputs& in = s.inputs;
  const double den = theta - in.thetaRes;
  if (den == 0.0 || s.shapeM == 0.0 || in.shapeN == 0.0) return false;
  const double ratio = (in.thetaSat - in.thetaRes) / den;
  double a, b;
  if (!cleanPower(ratio, 1.0 / s.shapeM, a) || !cleanPower(a - 1.0, 1.0 / in.shapeN, b)) return false;
  h = in.headScale * b;
  return true;
}

}  // namespace

void clearMemo(SolverMemo& memo) {
  emptyHeadTable(memo);
  for (CellHeadValues& c : memo.cellHeads) c.head = kNoHead;
  ++memo.generation;
  if (memo.generation == 0) {  // wrapped: slots of generation 0 are never valid
    memo.generation = 1;
    for (VisitRecord& r : memo.visits) r.generation = 0;
    memo.sweep.generation = 0;
  }
  memo.nearSatTried = memo.nearSatKnown = false;
}

void beginMemoSweep(Solver& s) {
  SolverMemo& memo = s.memo;
  if (memo.heads.empty()) {
    memo.heads.resize(kHeadSlots);
    memo.visits.resize(kColumns * kRows);
    memo.cellHeads.resize(kColumns * kRows);
  }
  std::vector<unsigned char> basis = basisOf(s);
  if (basis != memo.basis) {
    clearMemo(memo);
    memo.basis = std::move(basis);
  }
  memo.nearSatTried = memo.nearSatKnown = false;
  memo.sweepFallbacks = 0;
  memo.largestRatioZ = memo.largestRatioX = -std::numeric_limits<double>::infinity();
  memo.inSweep = true;
}

void endMemoSweep(Solver& s) { s.memo.inSweep = false; }

namespace {

// The values of a head the shared evaluation could not give: the functions
// themselves, their notices counted.
void fillUncleanHeadValues(const Solver& s, HeadValues& v, double h) {
  double* const values[] = {&v.conductivity, &v.conductivitySlope, &v.waterContent, &v.moistureCapacity};
  for (uint8_t k = 0; k < 4; ++k)
    if (!headValueCounted(s, static_cast<HeadFunction>(k), h, *values[k], v.notices[k]))
      v.calls = static_cast<uint8_t>(v.calls | (1u << k));
}

}  // namespace

HeadValues* fillHeadValues(const Solver& s, SolverMemo& memo, HeadValues* v, double h) {
  const uint64_t bits = bitsOf(h);
  if (memo.headsHeld >= kHeadsHeldMax) {
    // Full enough that probing would slow down: start again, empty.
    emptyHeadTable(memo);
    ++memo.headTableResets;
    v = &memo.heads[headSlotOf(bits)];
  }
  v->head = bits;
  ++memo.headsHeld;
  ++memo.headsEvaluated;
  v->notices = {};
  v->calls = 0;
  v->clean = evaluateHead(s, h, *v);
  if (!v->clean) fillUncleanHeadValues(s, *v, h);
  return v;
}

void makeRoomForHeads(SolverMemo& memo, uint32_t count) {
  if (memo.headsHeld + count > kHeadsHeldMax) {
    emptyHeadTable(memo);
    ++memo.headTableResets;
  }
}

HeadValues* reserveHeadValues(SolverMemo& memo, HeadValues* v, uint64_t bits) {
  v->head = bits;
  ++memo.headsHeld;
  ++memo.headsEvaluated;
  v->notices = {};
  v->calls = kHeadPending;
  v->clean = false;
  return v;
}

void fillHeadValuesTogether(const Solver& s, HeadValues* const* slots, int count) {
  const SolverInputs& in = s.inputs;
  const double n = in.shapeN, m = s.shapeM, eta = s.condExponent, hg = in.headScale;
  constexpr int kChunk = 64;
  for (int first = 0; first < count; first += kChunk) {
    HeadValues* const* v = slots + first;
    const int c = count - first < kChunk ? count - first : kChunk;
    double h[kChunk], ratio[kChunk], lnRatio[kChunk], p[kChunk], pn1[kChunk], lnP1[kChunk];
    double bm[kChunk], bm1[kChunk], be[kChunk], g[kChunk], lnX[kChunk];
    bool ok[kChunk], power[kChunk];
    // evaluateHead's steps, each for every head before the next.
    for (int k = 0; k < c; ++k) {
      v[k]->calls = 0;
      h[k] = std::bit_cast<double>(v[k]->head);
      ok[k] = hg != 0.0;
      if (ok[k]) {
        ratio[k] = h[k] / hg;
        ok[k] = ratio[k] > 0.0;
      }
    }
    for (int k = 0; k < c; ++k)
      if (ok[k]) lnRatio[k] = callLog(ratio[k]);
    for (int k = 0; k < c; ++k)
      if (ok[k]) ok[k] = positivePower(lnRatio[k], n, p[k]) && positivePower(lnRatio[k], n - 1.0, pn1[k]);
    for (int k = 0; k < c; ++k)
      if (ok[k]) lnP1[k] = callLog(p[k] + 1.0);
    for (int k = 0; k < c; ++k)
      if (ok[k])
        ok[k] = positivePower(lnP1[k], m, bm[k]) && positivePower(lnP1[k], m + 1.0, bm1[k]) &&
                positivePower(lnP1[k], eta * m, be[k]) && !(be[k] == 0.0 || bm[k] == 0.0);
    // cleanPower(1 / bm, eta - 1) in its two steps.
    for (int k = 0; k < c; ++k) {
      power[k] = false;
      if (ok[k]) ok[k] = startInversePower(bm[k], eta, g[k], lnX[k], power[k]);
    }
    for (int k = 0; k < c; ++k)
      if (power[k]) ok[k] = positivePower(lnX[k], eta - 1.0, g[k]);
    for (int k = 0; k < c; ++k) {
      HeadValues& r = *v[k];
      if (ok[k]) ok[k] = storeHeadValues(s, r, be[k], bm[k], bm1[k], g[k], pn1[k]);
      r.clean = ok[k];
      if (!ok[k]) fillUncleanHeadValues(s, r, h[k]);
    }
  }
}

void fillHeadNearSaturation(const Solver& s, SolverMemo& memo) {
  memo.nearSatTried = true;
  memo.nearSatKnown = evaluateHeadAtContent(s, s.inputs.thetaSat * 0.9, memo.nearSat);
}

void rememberVisit(Solver& s, int i, int j, const std::array<double, 5>& heads, DiffusionNumbers ratios) {
  SolverMemo& memo = s.memo;
  if (memo.visitFallbacks != 0) return;
  recordVisit(memo, HeadGrid::index(i, j), heads, s.zoneWeight, s.timeStep, s.work(), s.headNew(i, j), ratios);
}


bool replaySweep(Solver& s) {
  SolverMemo& memo = s.memo;
  SweepRecord& r = memo.sweep;
  constexpr size_t kBytes = sizeof(double) * kColumns * kRows;
  r.repeated = false;
  if (s.stepNumber == 1) {
    r.generation = 0;
    return false;
  }
  r.repeated = r.generation == memo.generation && r.timeStep == s.timeStep &&
               r.volumeBefore == bitsOf(s.volumeConsumed) &&
               std::memcmp(r.start.data(), s.head.cells.data(), kBytes) == 0 &&
               std::memcmp(r.startNew.data(), s.headNew.cells.data(), kBytes) == 0;
  if (r.repeated && r.recorded) {
    std::memcpy(s.head.cells.data(), r.head.data(), kBytes);
    std::memcpy(s.headNew.cells.data(), r.headNew.data(), kBytes);
    s.volumeConsumed = r.volume;
    s.maxDiffusionNumber = r.maxDiffusionNumber;
    s.zoneWeight = r.zoneWeight;
    s.setWork(r.work);
    s.headNearSat = r.headNearSat;
    ++memo.sweepsReplayed;
    return true;
  }
  if (!r.repeated) {
    r.start.assign(s.head.cells.begin(), s.head.cells.end());
    r.startNew.assign(s.headNew.cells.begin(), s.headNew.cells.end());
    r.generation = memo.generation;
    r.timeStep = s.timeStep;
    r.volumeBefore = bitsOf(s.volumeConsumed);
    r.recorded = false;
  }
  return false;
}

void rememberSweep(Solver& s) {
  SolverMemo& memo = s.memo;
  SweepRecord& r = memo.sweep;
  // Only a sweep that starts as the one before did is worth keeping.
  if (!r.repeated || memo.sweepFallbacks != 0) return;
  r.head.assign(s.head.cells.begin(), s.head.cells.end());
  r.headNew.assign(s.headNew.cells.begin(), s.headNew.cells.end());
  r.volume = s.volumeConsumed;
  r.maxDiffusionNumber = s.maxDiffusionNumber;
  r.zoneWeight = s.zoneWeight;
  r.work = s.work();
  r.headNearSat = s.headNearSat;
  r.recorded = true;
}

}  // namespace percola

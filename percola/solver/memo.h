// The solver's memo: values of a sweep taken again, instead of computed
// anew, while the operands they came from are the very same bits. A value
// taken from it is bit for bit the one the functions would give, because it
// is computed by the same operations in the same order from the same bits.
//
// It holds only values whose evaluation can neither show the data-error
// notice nor stop the run; for any other operands the solver calls its
// functions as it always does, so notices and failures keep their count and
// order. Four kinds of value:
//   - per cell, K, K', theta and C of the cell's head, keyed by the head's
//     bits and kept from step to step; the four share their logarithms and
//     powers (one evaluation of ln(h/hg), (h/hg)^n, ln((h/hg)^n + 1), ...);
//   - per interior cell, what its last visit left (the coefficients, the
//     volume and the new head), keyed by its five heads, the time step and
//     the weight, so an unchanged neighbourhood replays that visit;
//   - the head near saturation, once a sweep;
//   - a whole sweep, keyed by every head of both grids it starts from, its
//     time step and volume, for the steps in which the grid no longer
//     changes.
// The memo lives in the Solver (no global or thread-local state) and is
// used only inside sweep() while Solver::reuse is on.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace percola {

struct Solver;

// K, K', theta and C of one head of one cell.
struct HeadValues {
  uint64_t head = 0;          // the bits of the head they belong to
  uint32_t generation = 0;    // valid while equal to SolverMemo::generation
  bool clean = false;         // false: these operands may give a notice or stop the run
  double conductivity = 0, conductivitySlope = 0, waterContent = 0, moistureCapacity = 0;
};

// The explicit diffusion numbers of one cell, dt K / (C dz^2) and dt K / (C dx^2).
struct DiffusionNumbers {
  double vertical = 0, horizontal = 0;
};

// One visit of an interior cell: its operands and what it left behind.
struct VisitRecord {
  std::array<uint64_t, 5> heads{};  // h, hu, hl, hw, he (bits)
  uint64_t weight = 0;              // zoneWeight (bits)
  int32_t timeStep = 0;
  uint32_t generation = 0;
  double condZ = 0, condZSlope = 0, cellExcess = 0, condX = 0, condXSlope = 0, capacity = 0;
  double headNew = 0;
  DiffusionNumbers diffusion;
};

// One sweep (from step 2 on): the heads it started from and what it left.
// Both grids are operands: the edges of the new heads copy some new heads of
// the sweep before.
struct SweepRecord {
  std::vector<double> start, startNew;  // grids in HeadGrid order
  std::vector<double> head, headNew;
  uint32_t generation = 0;  // start is valid while equal to SolverMemo::generation
  int32_t timeStep = 0;
  uint64_t volumeBefore = 0;
  bool repeated = false;  // the sweep under way starts as the recorded one did
  bool recorded = false;  // head, headNew and the values below are its results
  double volume = 0, maxDiffusionNumber = 0, zoneWeight = 0, condZ = 0, condZSlope = 0, cellExcess = 0, condX = 0,
         condXSlope = 0, capacity = 0, headNearSat = 0;
};

struct SolverMemo {
  std::vector<HeadValues> heads;     // a slot per cell (HeadGrid::index); empty until first used
  std::vector<VisitRecord> visits;   // likewise
  std::array<uint64_t, 15> basis{};  // the bits of the inputs the slots were filled from
  uint32_t generation = 1;           // raised to forget every slot at once
  bool inSweep = false;              // sweep() has opened it
  bool nearSatTried = false, nearSatKnown = false;
  double nearSat = 0;
  uint32_t visitFallbacks = 0;       // function calls of the visit under way
  uint32_t sweepFallbacks = 0;       // and of the sweep under way
  SweepRecord sweep;
  // What the memo did since the Solver was made: heads evaluated, visits
  // and sweeps replayed.
  uint64_t headsEvaluated = 0, visitsReplayed = 0, sweepsReplayed = 0;
};

inline uint64_t memoBits(double x) { return std::bit_cast<uint64_t>(x); }

// Forgets every value (the tables stay allocated).
void clearMemo(SolverMemo& memo);

// Opens the memo for a sweep of s: allocates the tables on first use and
// forgets them if the inputs differ from those they were filled from.
void beginMemoSweep(Solver& s);
void endMemoSweep(Solver& s);

// Evaluates the values of head h into v, a slot of memo (that of s).
void fillHeadValues(const Solver& s, SolverMemo& memo, HeadValues& v, double h);

// The values of head h of the cell with index `cell`, or null when their
// evaluation may show a notice or stop the run: then the caller calls the
// functions (and the visit under way is not recorded).
inline const HeadValues* memoHeadValues(const Solver& s, SolverMemo& memo, int cell, double h) {
  HeadValues& v = memo.heads[cell];
  if (v.generation != memo.generation || v.head != memoBits(h)) [[unlikely]]
    fillHeadValues(s, memo, v, h);
  if (!v.clean) [[unlikely]] {
    ++memo.visitFallbacks;
    ++memo.sweepFallbacks;
    return nullptr;
  }
  return &v;
}

// Evaluates headAtContent(0.9 theta_s) for this sweep if it cannot give a
// notice or stop the run (then nearSatKnown).
void fillHeadNearSaturation(const Solver& s, SolverMemo& memo);

// headAtContent(0.9 theta_s) of this sweep, or null when it must be called.
inline const double* memoHeadNearSaturation(const Solver& s, SolverMemo& memo) {
  if (!memo.nearSatTried) [[unlikely]]
    fillHeadNearSaturation(s, memo);
  if (!memo.nearSatKnown) [[unlikely]] {
    ++memo.sweepFallbacks;
    return nullptr;
  }
  return &memo.nearSat;
}

// The last recorded visit of the cell with index `cell` if it had these
// five heads (h, hu, hl, hw, he), weight and time step; otherwise null, and
// a new visit starts.
inline const VisitRecord* memoVisit(SolverMemo& memo, int cell, const std::array<double, 5>& heads, double weight,
                                    int32_t timeStep) {
  const VisitRecord& r = memo.visits[cell];
  if (r.generation == memo.generation && r.heads[0] == memoBits(heads[0]) && r.heads[1] == memoBits(heads[1]) &&
      r.heads[2] == memoBits(heads[2]) && r.heads[3] == memoBits(heads[3]) && r.heads[4] == memoBits(heads[4]) &&
      r.timeStep == timeStep && r.weight == memoBits(weight)) {
    ++memo.visitsReplayed;
    return &r;
  }
  memo.visitFallbacks = 0;
  return nullptr;
}

// After the visit of an interior cell with these operands: records it
// unless it called a function.
void rememberVisit(Solver& s, int i, int j, const std::array<double, 5>& heads, DiffusionNumbers diffusion);

// At the start of a sweep: true if the recorded sweep started from the very
// same heads and new heads, time step and volume; then s is left as that sweep
// left it. Step 1, whose pond operation differs, is never replayed.
bool replaySweep(Solver& s);
// At the end of a sweep that did not call a function: records it.
void rememberSweep(Solver& s);

}  // namespace percola

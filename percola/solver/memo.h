// The solver's memo: values of a sweep taken again, instead of computed
// anew, while the operands they came from are the very same bits. A value
// taken from it is bit for bit the one the functions would give, because it
// is computed by the same operations in the same order from the same bits.
//
// Four kinds of value:
//   - K, K', theta and C of a head, in one table shared by every cell and
//     keyed by the head's bits (open addressing), kept from step to step
//     and from run to run while the inputs stay the same: each head is
//     evaluated once while it is in the table. The four share their
//     logarithms and powers (one evaluation of ln(h/hg), (h/hg)^n,
//     ln((h/hg)^n + 1), ...). A value whose evaluation shows the data-error
//     notice keeps the number of notices, which are shown again at every
//     use; one whose evaluation would stop the run is not kept, and the
//     function is called instead, so failures keep their place;
//     A copy of the clean values of a cell's head is kept beside the
//     cell, where the look-ups of its own visit and its neighbours' find
//     them first;
//   - per interior cell, what its last visit left (the working values, the
//     volume and the new head), keyed by its five heads, the time step and
//     the weight, so an unchanged neighbourhood replays that visit;
//   - the head near saturation, once a sweep;
//   - a whole sweep, keyed by every head of both grids it starts from, its
//     time step and volume, for the steps in which the grid no longer
//     changes.
// A visit or a sweep that showed a notice or called a function is not
// recorded, so a replay never leaves one out.
// Every value is forgotten when the inputs differ from those the memo was
// filled from (the whole SolverInputs, byte for byte).
// The memo lives in the Solver (no global or thread-local state) and is
// used only inside sweep() while Solver::reuse is on.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace percola {

struct Solver;

// The working values of the cell being visited: its coefficients and the
// volume it adds, computed, kept and given back as one value.
struct CellWork {
  double condZ = 0, condZSlope = 0, cellExcess = 0;
  double condX = 0, condXSlope = 0;
  double capacity = 0;
};

// The four values kept for a head, in the order of HeadValues::notices.
enum HeadFunction : uint8_t { kConductivity, kConductivitySlope, kWaterContent, kMoistureCapacity };

// The bits no head table slot holds: an empty slot. (A head with these bits,
// a NaN, is never kept.)
constexpr uint64_t kNoHead = ~uint64_t{0};

// K, K', theta and C of one head.
struct HeadValues {
  uint64_t head = kNoHead;    // the bits of the head they belong to
  double conductivity = 0, conductivitySlope = 0, waterContent = 0, moistureCapacity = 0;
  std::array<uint8_t, 4> notices{};  // notices each function shows for this head
  uint8_t calls = 0;          // bit k (HeadFunction): that function would stop the run; call it
                              // (kHeadPending: reserved, not yet evaluated)
  bool clean = false;         // the shared evaluation gave all four: no notice, no stop
};
// The clean values of the head a cell had when they were last taken for it:
// a copy of its head table slot beside the cell's neighbours' copies, so
// that the look-ups of a visit mostly stay in a small block read in sweep
// order.
struct CellHeadValues {
  uint64_t head = kNoHead;  // kNoHead: none
  double conductivity = 0, conductivitySlope = 0, waterContent = 0, moistureCapacity = 0;
};
constexpr uint8_t kHeadPending = 0x80;
constexpr int kHeadSlotBits = 15;            // 32768 slots, 48 bytes each
constexpr uint32_t kHeadSlots = 1u << kHeadSlotBits;
constexpr uint32_t kHeadsHeldMax = kHeadSlots / 2;  // then the table is emptied

// The explicit diffusion numbers of one cell, dt K / (C dz^2) and dt K / (C dx^2)
// (or, in a VisitRecord, their ratios K / C, vertical and horizontal).
struct DiffusionNumbers {
  double vertical = 0, horizontal = 0;
};

// One visit of an interior cell: its operands and what it left behind.
struct VisitRecord {
  std::array<uint64_t, 5> heads{};  // h, hu, hl, hw, he (bits)
  uint64_t weight = 0;              // zoneWeight (bits)
  int32_t timeStep = 0;
  uint32_t generation = 0;
  CellWork work;
  double headNew = 0;
  DiffusionNumbers ratios;  // K / C vertically and horizontally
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
  double volume = 0, maxDiffusionNumber = 0, zoneWeight = 0, headNearSat = 0;
  CellWork work;
};

struct SolverMemo {
  std::vector<HeadValues> heads;     // the head table, kHeadSlots; empty until first used
  uint32_t headsHeld = 0;            // slots of it in use
  std::vector<VisitRecord> visits;   // a slot per cell (HeadGrid::index); likewise
  std::vector<CellHeadValues> cellHeads;  // a slot per cell; likewise
  // The bytes of the SolverInputs, then the bits of the derived soil
  // parameters, that the memo was filled from.
  std::vector<unsigned char> basis;
  uint32_t generation = 1;           // raised to forget every slot at once
  bool inSweep = false;              // sweep() has opened it
  bool nearSatTried = false, nearSatKnown = false;
  double nearSat = 0;
  // The largest K / C of the sweep under way, vertically and horizontally
  // (see takeDiffusionRatios in solver.cpp).
  double largestRatioZ = 0, largestRatioX = 0;
  uint32_t visitFallbacks = 0;       // function calls of the visit under way
  uint32_t sweepFallbacks = 0;       // and of the sweep under way
  SweepRecord sweep;
  // What the memo did since the Solver was made: heads evaluated, visits
  // and sweeps replayed, times the head table was emptied.
  uint64_t headsEvaluated = 0, visitsReplayed = 0, sweepsReplayed = 0, headTableResets = 0;
};

inline uint64_t memoBits(double x) { return std::bit_cast<uint64_t>(x); }

// Forgets every value (the tables stay allocated).
void clearMemo(SolverMemo& memo);

// Opens the memo for a sweep of s: allocates the tables on first use and
// forgets them if the inputs differ from those they were filled from.
void beginMemoSweep(Solver& s);
void endMemoSweep(Solver& s);

// Evaluates the values of head h into the empty slot v of memo's head
// table and returns the slot they are in (the table may have been emptied
// first to make room).
HeadValues* fillHeadValues(const Solver& s, SolverMemo& memo, HeadValues* v, double h);

// For a block of visits that gathers its heads first and evaluates the new
// ones together: makeRoomForHeads empties the table now if `count` more
// heads would fill it (so that no slot moves while the block holds it);
// reserveHeadValues takes the empty slot v for the head with these bits, to
// be filled by fillHeadValuesTogether, which evaluates the heads of all
// the slots given, each as fillHeadValues would, step by step for all of
// them at once (so that their exp and log calls overlap).
void makeRoomForHeads(SolverMemo& memo, uint32_t count);
HeadValues* reserveHeadValues(SolverMemo& memo, HeadValues* v, uint64_t bits);
void fillHeadValuesTogether(const Solver& s, HeadValues* const* slots, int count);

inline uint32_t headSlotOf(uint64_t bits) {
  return static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kHeadSlotBits));
}

// The slot of the head table that holds the head with these bits, or else
// the empty slot where it goes (open addressing, linear probing).
inline HeadValues& probeHeadSlot(SolverMemo& memo, uint64_t bits) {
  for (uint32_t k = headSlotOf(bits);; k = (k + 1) & (kHeadSlots - 1)) {
    HeadValues& v = memo.heads[k];
    if (v.head == bits || v.head == kNoHead) [[likely]]
      return v;
  }
}

// The table's values of head h (evaluated now if they are not there), or
// null for the one head the table cannot hold.
inline HeadValues* memoHeadEntry(const Solver& s, SolverMemo& memo, double h) {
  const uint64_t bits = memoBits(h);
  if (bits == kNoHead) [[unlikely]]
    return nullptr;
  HeadValues& v = probeHeadSlot(memo, bits);
  if (v.head == bits) [[likely]]
    return &v;
  return fillHeadValues(s, memo, &v, h);
}

// The slot of the head with these bits: found, or else reserved (and added
// to pending) for fillHeadValuesTogether; null for the one head the table
// cannot hold. The caller has made room (makeRoomForHeads).
inline HeadValues* memoHeadSlot(SolverMemo& memo, uint64_t bits, HeadValues** pending, int& pendingCount) {
  if (bits == kNoHead) [[unlikely]]
    return nullptr;
  HeadValues& v = probeHeadSlot(memo, bits);
  if (v.head == bits) [[likely]]
    return &v;
  pending[pendingCount++] = &v;
  return reserveHeadValues(memo, &v, bits);
}

// Counts a value the visit and the sweep under way did not take from the
// memo as it stands: they are not recorded.
inline void memoFellBack(SolverMemo& memo) {
  ++memo.visitFallbacks;
  ++memo.sweepFallbacks;
}

// The values of head h when all four came from the shared evaluation, or
// null when the caller is to call the functions instead (and the visit
// under way is not recorded). `cell` is the cell whose head h is; the table
// does not depend on it.
inline const HeadValues* memoHeadValues(const Solver& s, SolverMemo& memo, [[maybe_unused]] int cell, double h) {
  const HeadValues* v = memoHeadEntry(s, memo, h);
  if (!v || !v->clean) [[unlikely]] {
    memoFellBack(memo);
    return nullptr;
  }
  return v;
}

// In solver.cpp: function `which` of head h as the solver computes it,
// counting its notices instead of showing them; false where it would stop
// the run.
bool headValueCounted(const Solver& s, HeadFunction which, double h, double& value, uint8_t& notices);

// Evaluates headAtContent(0.9 theta_s) for this sweep if it cannot give a
// notice or stop the run (then nearSatKnown).
void fillHeadNearSaturation(const Solver& s, SolverMemo& memo);

// headAtContent(0.9 theta_s) of this sweep, or null when it must be called.
inline const double* memoHeadNearSaturation(const Solver& s, SolverMemo& memo) {
  if (!memo.nearSatTried) [[unlikely]]
    fillHeadNearSaturation(s, memo);
  if (!memo.nearSatKnown) [[unlikely]] {
    memoFellBack(memo);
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
void rememberVisit(Solver& s, int i, int j, const std::array<double, 5>& heads, DiffusionNumbers ratios);
// The record itself: the visit of the cell with index `cell` with these
// operands left these values.
inline void recordVisit(SolverMemo& memo, int cell, const std::array<double, 5>& heads, double weight,
                        int32_t timeStep, const CellWork& work, double headNew, DiffusionNumbers ratios) {
  VisitRecord& r = memo.visits[cell];
  for (int k = 0; k < 5; ++k) r.heads[k] = memoBits(heads[k]);
  r.weight = memoBits(weight);
  r.timeStep = timeStep;
  r.generation = memo.generation;
  r.work = work;
  r.headNew = headNew;
  r.ratios = ratios;
}

// At the start of a sweep: true if the recorded sweep started from the very
// same heads and new heads, time step and volume; then s is left as that sweep
// left it. Step 1, whose pond operation differs, is never replayed.
bool replaySweep(Solver& s);
// At the end of a sweep that did not call a function: records it.
void rememberSweep(Solver& s);

}  // namespace percola

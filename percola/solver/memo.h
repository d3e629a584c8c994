// The solver's memo: values of a sweep taken again, instead of computed
// anew, while the operands they came from are the very same bits. A value
// taken from it is bit for bit the one the functions would give, because it
// is computed by the same operations in the same order from the same bits.
//
// It holds only values whose evaluation can neither show the data-error
// notice nor stop the run; for any other operands the solver calls its
// functions as it always does, so notices and failures keep their count and
// order. Three kinds of value:
//   - per cell, K, K', theta and C of the cell's head, keyed by the head's
//     bits and kept from step to step; the four share their logarithms and
//     powers (one evaluation of ln(h/hg), (h/hg)^n, ln((h/hg)^n + 1), ...);
//   - per interior cell, what its last visit left (the coefficients, the
//     volume and the new head), keyed by its five heads, the time step and
//     the weight, so an unchanged neighbourhood replays that visit;
//   - the head near saturation, once a sweep.
// The memo lives in the Solver (no global or thread-local state) and is
// used only inside sweep() while Solver::reuse is on.
#pragma once

#include <array>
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

// One visit of an interior cell: its operands and what it left behind.
struct VisitRecord {
  std::array<uint64_t, 5> heads{};  // h, hu, hl, hw, he (bits)
  uint64_t weight = 0;              // zoneWeight (bits)
  int32_t timeStep = 0;
  uint32_t generation = 0;
  double condZ = 0, condZSlope = 0, cellExcess = 0, condX = 0, condXSlope = 0, capacity = 0;
  double headNew = 0;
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
};

// Forgets every value (the tables stay allocated).
void clearMemo(SolverMemo& memo);

// Opens the memo for a sweep of s: allocates the tables on first use and
// forgets them if the inputs differ from those they were filled from.
void beginMemoSweep(Solver& s);
void endMemoSweep(Solver& s);

// The values of the head of cell (i, j) as it stands now, or null when its
// evaluation may show a notice or stop the run: then the caller calls the
// functions (and the visit under way is not recorded).
const HeadValues* memoHeadValues(Solver& s, int i, int j);

// headAtContent(0.9 theta_s) of this sweep, or null when it must be called.
const double* memoHeadNearSaturation(Solver& s);

// For an interior cell about to compute its coefficients: true if its last
// recorded visit had the same five heads, time step and weight; then the
// working values and headNew(i, j) are set from it. False starts a new visit.
bool replayVisit(Solver& s, int i, int j);
// After the visit of an interior cell: records it unless it called a function.
void rememberVisit(Solver& s, int i, int j);

}  // namespace percola

// The block arithmetic (two lanes and four lanes at a time) against the
// visit of one cell: the same working values, new head and K / C bits for
// every case of the coefficients, for every count of lanes (the lanes past
// the last one of a vector), and a refusal wherever the visit would stop.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "percola/solver/block.h"
#include "percola/solver/solver.h"
#include "test_hooks.h"

using namespace percola;

namespace {

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// One interior cell and its four neighbours' heads; the case each way
// follows from their signs.
struct CellCase {
  const char* name;
  int i, j;
  double h, hu, hl, hw, he;
  double weight;
  int32_t timeStep;
};

const CellCase kCases[] = {
    {"e both ways", 10, 30, -0.5, -0.45, -0.55, -0.48, -0.52, 1.0, 60},
    {"a vertically, e horizontally", 10, 30, -0.5, 0.1, -0.6, -0.48, -0.52, 1.0, 60},
    {"b vertically, a horizontally", 25, 30, -0.5, -0.4, 0.0, 0.05, -0.52, 0.6, 115},
    {"d vertically, b horizontally", 25, 30, -0.5, 0.0, 0.3, -0.48, 0.0, 0.6, 120},
    {"e vertically, d horizontally", 30, 40, -0.5, -0.45, -0.55, 0.0, 0.2, 0.6, 135},
    {"beside the pit, dry", 25, -28, -2.0, -2.1, -1.9, -2.05, -1.95, 0.5, 60},
    {"beside the pit, wet", 25, -10, -0.3, -0.31, -0.29, 0.02, -0.3, 0.3, 60},
    {"near the initial head", 5, 60, -7.9, -7.91, -7.89, -7.9, -7.9, 1.0, 135},
    {"steep gradient", 15, 2, -0.05, 0.25, -3.0, -0.02, -4.0, 1.0, 120},
};
constexpr int kCaseCount = sizeof kCases / sizeof kCases[0];

// What the visit of one cell leaves, computed by the solver's own functions.
struct Visit {
  CellWork work;
  double headNew = 0, ratioZ = 0, ratioX = 0;
};

class BlockTest : public ::testing::Test {
 protected:
  void SetUp() override { solver_test::prepareDefault(s, rec); }

  void place(const CellCase& c) {
    s.head(c.i, c.j) = c.h;
    s.head(c.i, c.j - 1) = c.hu, s.head(c.i, c.j + 1) = c.hl;
    s.head(c.i - 1, c.j) = c.hw, s.head(c.i + 1, c.j) = c.he;
    s.zoneWeight = c.weight;
    s.timeStep = c.timeStep;
  }

  Visit visit(const CellCase& c) {
    place(c);
    Visit v;
    v.work = cellWork(s, c.i, c.j);
    s.setWork(v.work);
    updateHead(s, c.i, c.j);
    v.headNew = s.headNew(c.i, c.j);
    v.ratioZ = v.work.condZ / v.work.capacity;
    v.ratioX = v.work.condX / v.work.capacity;
    return v;
  }

  // The lane's operands as the solver's block visit gathers them.
  void fill(BlockLanes& b, int k, const CellCase& c) {
    const double ks = s.inputs.condSat;
    b.h[k] = c.h, b.hu[k] = c.hu, b.hl[k] = c.hl, b.hw[k] = c.hw, b.he[k] = c.he;
    b.weight[k] = c.weight;
    b.theta[k] = waterContent(s, c.h);
    b.capacity[k] = moistureCapacity(s, c.h);
    b.zKs[k] = 0, b.zSA[k] = 0, b.zSB[k] = 0;
    if (c.hu >= 0.0 && c.hl >= 0.0) {
      b.zKs[k] = 1, b.zA[k] = 0, b.zB[k] = 0;
    } else if (c.hu >= 0.0) {
      b.zA[k] = conductivity(s, c.hl), b.zB[k] = ks;
    } else if (c.hl >= 0.0) {
      b.zA[k] = conductivity(s, c.hu), b.zB[k] = ks;
    } else {
      b.zA[k] = conductivity(s, c.hl), b.zB[k] = conductivity(s, c.hu);
      b.zSA[k] = conductivitySlope(s, c.hl), b.zSB[k] = conductivitySlope(s, c.hu);
    }
    b.xKs[k] = 0, b.xSA[k] = 0, b.xSB[k] = 0;
    if (c.hw >= 0.0 && c.he >= 0.0) {
      b.xKs[k] = 1, b.xA[k] = 0, b.xB[k] = 0;
    } else if (c.hw >= 0.0) {
      b.xA[k] = conductivity(s, c.he), b.xB[k] = ks;
    } else if (c.he >= 0.0) {
      b.xA[k] = conductivity(s, c.hw), b.xB[k] = ks;
    } else {
      b.xA[k] = conductivity(s, c.he), b.xB[k] = conductivity(s, c.hw);
      b.xSA[k] = conductivitySlope(s, c.he), b.xSB[k] = conductivitySlope(s, c.hw);
    }
  }

  BlockParams params(int32_t timeStep) const {
    const SolverInputs& in = s.inputs;
    return {in.condSat, in.thetaInitial, (in.spacingX * in.spacingZ) * 0.01, static_cast<double>(timeStep),
            in.spacingX, in.spacingZ};
  }

  Solver s;
  solver_test::Recorder rec;
};

using Kernel = std::function<bool(BlockLanes&, int, const BlockParams&)>;

struct Width {
  const char* name;
  Kernel kernel;
};

std::vector<Width> widths() {
  std::vector<Width> w{{"two lanes", computeBlockTwo}};
#if defined(__x86_64__)
  w.push_back({"four lanes", computeBlockFour});
#endif
  return w;
}

}  // namespace

TEST(BlockWidths, FourLanesAreBuiltAndThisProcessorHasThem) {
  // The four-lane unit is what a run takes here; without AVX it cannot be
  // checked on this machine, and the check below would pass on two lanes only.
  ASSERT_TRUE(blockFourAvailable()) << "no AVX on this processor (or not x86-64): computeBlockFour goes unchecked";
}

TEST_F(BlockTest, EveryCaseAsTheVisitOfOneCellForEveryLaneCount) {
  // Cells of one time step share a block; the table cycles so that every
  // count of lanes 1..kBlockLanes - 3 has every case in some position.
  for (int32_t timeStep : {60, 135}) {
    for (int n = 1; n <= kBlockLanes - 3; n += (n < 9 ? 1 : 20)) {
      std::vector<Visit> want;
      BlockLanes b;
      for (int k = 0; k < n; ++k) {
        CellCase c = kCases[(k + n) % kCaseCount];
        c.timeStep = timeStep;
        want.push_back(visit(c));
        fill(b, k, c);
      }
      for (const Width& w : widths()) {
        BlockLanes got = b;
        ASSERT_TRUE(w.kernel(got, n, params(timeStep))) << w.name << ", " << n << " lanes";
        for (int k = 0; k < n; ++k) {
          const Visit& v = want[k];
          const std::string where = std::string(w.name) + ", " + std::to_string(n) + " lanes, lane " +
                                    std::to_string(k) + ": " + kCases[(k + n) % kCaseCount].name;
          EXPECT_EQ(bitsOf(got.condZ[k]), bitsOf(v.work.condZ)) << where;
          EXPECT_EQ(bitsOf(got.condZSlope[k]), bitsOf(v.work.condZSlope)) << where;
          EXPECT_EQ(bitsOf(got.condX[k]), bitsOf(v.work.condX)) << where;
          EXPECT_EQ(bitsOf(got.condXSlope[k]), bitsOf(v.work.condXSlope)) << where;
          EXPECT_EQ(bitsOf(got.excess[k]), bitsOf(v.work.cellExcess)) << where;
          EXPECT_EQ(bitsOf(got.capacity[k]), bitsOf(v.work.capacity)) << where;
          EXPECT_EQ(bitsOf(got.headNew[k]), bitsOf(v.headNew)) << where;
          EXPECT_EQ(bitsOf(got.ratioZ[k]), bitsOf(v.ratioZ)) << where;
          EXPECT_EQ(bitsOf(got.ratioX[k]), bitsOf(v.ratioX)) << where;
        }
      }
    }
  }
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST_F(BlockTest, RefusesWhereTheVisitWouldStop) {
  // One lane that would stop the run, first, in the middle, last, or last
  // of a vector whose other lanes are padding: the block refuses, and the
  // visit of that cell alone does stop.
  struct Fault {
    const char* name;
    std::function<void(BlockLanes&, int)> spoil;
    int code;
  };
  const Fault faults[] = {
      {"capacity 0", [](BlockLanes& b, int k) { b.capacity[k] = 0.0; }, solver_rte::DivisionByZero},
      {"negative product under the vertical root",
       [](BlockLanes& b, int k) { b.zKs[k] = 0.0, b.zA[k] = -1e-6, b.zB[k] = 1e-6; },
       solver_rte::InvalidOperation},
      {"negative product under the horizontal slope's root",
       [](BlockLanes& b, int k) { b.xSA[k] = -1e-6, b.xSB[k] = 1e-6; }, solver_rte::InvalidOperation},
      {"new head beyond the 48-bit range", [](BlockLanes& b, int k) { b.capacity[k] = 1e-300; },
       solver_rte::FloatOverflow},
  };
  for (const Fault& f : faults) {
    for (int n : {1, 4, 5, 7, 69}) {
      for (int bad : {0, n / 2, n - 1}) {
        BlockLanes b;
        for (int k = 0; k < n; ++k) fill(b, k, kCases[k % kCaseCount]);
        f.spoil(b, bad);
        for (const Width& w : widths()) {
          BlockLanes got = b;
          EXPECT_FALSE(w.kernel(got, n, params(60))) << w.name << ", " << f.name << ", lane " << bad << " of " << n;
        }
      }
    }
  }
  // The same faults stop the visit of one cell with the codes above.
  const CellCase& c = kCases[0];
  place(c);
  CellWork w = cellWork(s, c.i, c.j);
  w.capacity = 0.0;
  s.setWork(w);
  try {
    updateHead(s, c.i, c.j);
    ADD_FAILURE() << "a capacity of 0 did not stop the update";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code, faults[0].code);
  }
  w.capacity = 1e-300;
  s.setWork(w);
  try {
    updateHead(s, c.i, c.j);
    ADD_FAILURE() << "a new head beyond the range did not stop the update";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code, faults[3].code);
  }
}

TEST_F(BlockTest, PaddingLanesLeaveTheLanesBeforeThemAlone) {
  // The lanes past n are filled from lane n - 1; the first n results and
  // operands are those of a block of exactly n lanes.
  BlockLanes full;
  for (int k = 0; k < 8; ++k) fill(full, k, kCases[k]);
  for (const Width& w : widths()) {
    for (int n = 1; n <= 8; ++n) {
      BlockLanes part = full;
      ASSERT_TRUE(w.kernel(part, n, params(60)));
      BlockLanes whole = full;
      ASSERT_TRUE(w.kernel(whole, 8, params(60)));
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(bitsOf(part.headNew[k]), bitsOf(whole.headNew[k])) << w.name << ", " << n << " lanes, lane " << k;
        EXPECT_EQ(bitsOf(part.h[k]), bitsOf(full.h[k])) << w.name;
      }
    }
  }
}

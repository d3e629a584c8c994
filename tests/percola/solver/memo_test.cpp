// The memo's evaluations against the solver's functions, head by head and
// soil by soil: bit for bit where the memo gives a value, and never a value
// where the functions would show a notice or stop the run.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "percola/solver/solver.h"
#include "test_hooks.h"

namespace {

using percola::Solver;
using percola::SolverInputs;
using solver_test::Recorder;
using solver_test::Stop;

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// What a function gives for h: its value, or that it showed a notice or
// stopped the run.
struct Outcome {
  double value = 0;
  bool clean = true;
};

Outcome outcomeOf(Solver& s, Recorder& rec, double (*f)(const Solver&, double), double h) {
  const int before = rec.dataErrors;
  Outcome o;
  try {
    o.value = f(s, h);
  } catch (const Stop&) {
    o.clean = false;
  }
  if (rec.dataErrors != before) o.clean = false;
  return o;
}

struct Soil {
  const char* name;
  SolverInputs in;
};

std::vector<Soil> soils() {
  std::vector<Soil> v;
  v.push_back({"defaults", {}});
  SolverInputs in;
  in.shapeN = 2.05;  // m near 0: steep powers of p + 1
  v.push_back({"n 2.05", in});
  in = {};
  in.shapeN = 1.0;  // m = -1: negative exponents; n - 1 = 0
  in.thetaInitial = 0.3;
  v.push_back({"n 1", in});
  in = {};
  in.headScale = 0.3237;  // h / hg < 0 for an unsaturated head
  v.push_back({"positive hg", in});
  in = {};
  in.shapeN = 40;
  v.push_back({"n 40", in});
  return v;
}

const double kHeads[] = {-0.8388,  -0.2339, -1e-3,  -1e-9,  -5.0,   -50.0,  -1e3,   -1e8,  -1e20,
                         -1e-300,  0.0,     -0.0,   0.25,   1e6,    -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()};

TEST(Memo, HeadValuesAreTheFunctionsBitForBit) {
  int hits = 0, declined = 0;
  for (const Soil& soil : soils()) {
    SCOPED_TRACE(soil.name);
    auto s = std::make_unique<Solver>();
    Recorder rec;
    solver_test::attach(*s, rec);
    s->inputs = soil.in;
    percola::prepareSolver(*s);
    ASSERT_EQ(rec.dataErrors, 0);
    percola::beginMemoSweep(*s);
    const int cell = percola::HeadGrid::index(5, 5);
    for (double h : kHeads) {
      SCOPED_TRACE(std::to_string(h));
      const Outcome k = outcomeOf(*s, rec, percola::conductivity, h);
      const Outcome ks = outcomeOf(*s, rec, percola::conductivitySlope, h);
      const Outcome th = outcomeOf(*s, rec, percola::waterContent, h);
      const Outcome c = outcomeOf(*s, rec, percola::moistureCapacity, h);
      const int notices = rec.dataErrors;
      const percola::HeadValues* v = percola::memoHeadValues(*s, s->memo, cell, h);
      EXPECT_EQ(rec.dataErrors, notices) << "the memo showed a notice";
      if (!v) {
        ++declined;
        continue;
      }
      ++hits;
      ASSERT_TRUE(k.clean && ks.clean && th.clean && c.clean) << "a value for operands that give a notice or stop";
      EXPECT_EQ(bitsOf(v->conductivity), bitsOf(k.value));
      EXPECT_EQ(bitsOf(v->conductivitySlope), bitsOf(ks.value));
      EXPECT_EQ(bitsOf(v->waterContent), bitsOf(th.value));
      EXPECT_EQ(bitsOf(v->moistureCapacity), bitsOf(c.value));
      // Asked again, the same slot answers without evaluating.
      const uint64_t evaluated = s->memo.headsEvaluated;
      EXPECT_EQ(percola::memoHeadValues(*s, s->memo, cell, h), v);
      EXPECT_EQ(s->memo.headsEvaluated, evaluated);
    }
    percola::endMemoSweep(*s);
  }
  // Declining is always safe (a zero head, a negative base with a whole
  // exponent are declined although the functions have a value); the table
  // must still compare many values.
  EXPECT_GE(hits, 20);
  EXPECT_GE(declined, 20);
}

TEST(Memo, HeadNearSaturationIsTheFunctionsBitForBit) {
  struct Case {
    const char* name;
    double thetaSat, thetaRes, shapeN;
    bool memoised;
  };
  const Case cases[] = {
      {"defaults", 0.45, 0.05, 4.1738, true},
      {"n 2.05", 0.45, 0.05, 2.05, true},
      {"0.9 theta_s below theta_r: a notice at every visit", 0.45, 0.42, 4.1738, false},
      {"0.9 theta_s at theta_r: division by zero", 0.5, 0.45, 4.1738, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<Solver>();
    Recorder rec;
    solver_test::attach(*s, rec);
    s->inputs.thetaSat = c.thetaSat;
    s->inputs.thetaRes = c.thetaRes;
    s->inputs.shapeN = c.shapeN;
    s->inputs.thetaInitial = (c.thetaSat + c.thetaRes) / 2;
    try {
      percola::prepareSolver(*s);
    } catch (const Stop&) {
      FAIL() << "inputs that cannot be prepared";
    }
    percola::beginMemoSweep(*s);
    const double* h = percola::memoHeadNearSaturation(*s, s->memo);
    EXPECT_EQ(h != nullptr, c.memoised);
    const Outcome f = outcomeOf(*s, rec, [](const Solver& s, double theta) { return percola::headAtContent(s, theta); },
                                c.thetaSat * 0.9);
    EXPECT_EQ(f.clean, c.memoised);
    if (h) {
      EXPECT_EQ(bitsOf(*h), bitsOf(f.value));
    }
    percola::endMemoSweep(*s);
  }
}

}  // namespace

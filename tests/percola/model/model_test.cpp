// The one run entry: the faithful scheme through it exactly as the solver's
// own run, the conservative scheme's result in the common part, the observer
// and the scheme names.
#include "percola/model/model.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <vector>

namespace model = percola::model;
namespace cons = percola::conservative;

namespace {

struct Steps {
  std::vector<double> volumes;
  std::vector<int64_t> elapsed;
};

// Keeps every step's volume line and time into steps.
std::function<void(const percola::Solver&)> keepStep(Steps& steps) {
  return [&steps](const percola::Solver& s) {
    steps.volumes.push_back(s.volumeConsumed);
    steps.elapsed.push_back(s.elapsedSeconds);
  };
}

TEST(Model, SchemeNames) {
  EXPECT_EQ(model::schemeName(model::Scheme::Faithful), "faithful");
  EXPECT_EQ(model::schemeName(model::Scheme::Conservative), "conservative");
  EXPECT_EQ(model::schemeNamed("faithful"), model::Scheme::Faithful);
  EXPECT_EQ(model::schemeNamed("conservative"), model::Scheme::Conservative);
  EXPECT_FALSE(model::schemeNamed("Conservative").has_value());
  EXPECT_EQ(model::schemeOf(model::Inputs{percola::SolverInputs{}}), model::Scheme::Faithful);
  EXPECT_EQ(model::schemeOf(model::Inputs{cons::Inputs{}}), model::Scheme::Conservative);
}

TEST(Model, FaithfulRunIsTheSolversOwnBitForBit) {
  percola::SolverInputs in;
  in.condSat = 5e-6;  // not the default, so that nothing is taken from a stored run
  // The solver's run on its own.
  Steps direct;
  auto solver = std::make_unique<percola::Solver>();
  percola::SolverHooks hooks;
  hooks.reportStep = keepStep(direct);
  const percola::RunResult own = percola::run(*solver, in, hooks);

  // Through the entry, with the step reports and the progress.
  Steps through;
  std::vector<std::pair<double, double>> progress;
  model::Observer o;
  o.reportStep = keepStep(through);
  o.progress = [&](double done, double total) { progress.emplace_back(done, total); };
  const model::Result r = model::run(model::Inputs{in}, {}, o);
  EXPECT_EQ(r.scheme, model::Scheme::Faithful);
  ASSERT_EQ(through.volumes.size(), direct.volumes.size());
  ASSERT_EQ(r.volumes.size(), direct.volumes.size());
  for (size_t k = 0; k < direct.volumes.size(); ++k) {
    EXPECT_EQ(std::bit_cast<uint64_t>(through.volumes[k]), std::bit_cast<uint64_t>(direct.volumes[k])) << k;
    EXPECT_EQ(std::bit_cast<uint64_t>(r.volumes[k].volume), std::bit_cast<uint64_t>(direct.volumes[k])) << k;
    EXPECT_EQ(r.volumes[k].elapsedSeconds, static_cast<double>(direct.elapsed[k])) << k;
  }
  EXPECT_EQ(r.faithful.totalSteps, own.totalSteps);
  EXPECT_EQ(r.faithful.stepsRun, own.stepsRun);
  EXPECT_EQ(std::bit_cast<uint64_t>(r.faithful.finalVolume), std::bit_cast<uint64_t>(own.finalVolume));
  EXPECT_EQ(r.periodSteps, solver->periodSteps);
  EXPECT_FALSE(r.error.has_value());
  ASSERT_EQ(progress.size(), static_cast<size_t>(own.stepsRun));
  EXPECT_EQ(progress.back(), (std::pair<double, double>(own.totalSteps, own.totalSteps)));
}

TEST(Model, FaithfulStopAndRunTimeError) {
  std::atomic<bool> stop{true};
  model::Observer o;
  o.stop = &stop;
  model::Result r = model::run(model::Inputs{percola::SolverInputs{}}, {}, o);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.faithful.stepsRun, 1);
  // A conductivity that overflows the program's reals in step 9: the
  // solver's code in the error.
  percola::SolverInputs bad;
  bad.condSat = 1.0;
  r = model::run(model::Inputs{bad}, {});
  ASSERT_TRUE(r.faithful.failure.has_value());
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->code, r.faithful.failure->code);
  EXPECT_EQ(r.error->message, r.faithful.failure->message);
  EXPECT_EQ(r.error->code, 205);
  EXPECT_EQ(r.error->step, 9);
  EXPECT_EQ(r.volumes.size(), 8u);
}

TEST(Model, ConservativeRunFillsTheCommonPart) {
  cons::Inputs in;
  in.endTime = 900;
  std::vector<double> seen;
  double lastDone = -1, lastTotal = -1;
  model::Observer o;
  o.output = [&](const cons::Output& out) { seen.push_back(out.time); };
  o.progress = [&](double done, double total) {
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  const model::Result r = model::run(model::Inputs{in}, {}, o);
  EXPECT_EQ(r.scheme, model::Scheme::Conservative);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(seen, (std::vector<double>{0, 300, 600, 900}));
  ASSERT_EQ(r.volumes.size(), r.conservative.outputs.size());
  for (size_t k = 0; k < r.volumes.size(); ++k) {
    EXPECT_EQ(r.volumes[k].elapsedSeconds, r.conservative.outputs[k].time);
    EXPECT_EQ(r.volumes[k].volume, r.conservative.outputs[k].pitInflow);
  }
  EXPECT_EQ(lastDone, 900);
  EXPECT_EQ(lastTotal, 900);
  // Fields at 0 and the end (fieldsInterval 3600 is beyond it).
  ASSERT_EQ(r.conservative.fields.size(), 2u);
  EXPECT_EQ(r.conservative.fields.back().time, 900);
  // Output times given by the caller replace the inputs' own.
  const model::Result given = model::run(model::Inputs{in}, {0, 450, 900});
  ASSERT_EQ(given.conservative.outputs.size(), 3u);
  EXPECT_EQ(given.conservative.outputs[1].time, 450);
}

}  // namespace

#include "percola/sweep/runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "percola/case/number.h"
#include "percola/sweep/table.h"

namespace percola::sweeps {
namespace {

TEST(RunOne, RecordsEveryStepAsTheSolverRunsIt) {
  const percola::SolverInputs defaults;
  const RunRecord record = runOne(defaults);
  auto solver = std::make_unique<percola::Solver>();
  const percola::RunResult direct = percola::run(*solver, defaults, {});
  EXPECT_FALSE(record.failureCode);
  EXPECT_FALSE(record.stopped);
  EXPECT_EQ(record.stepsRun, direct.stepsRun);
  ASSERT_EQ(record.curve.volume.size(), static_cast<size_t>(direct.stepsRun));
  EXPECT_EQ(record.curve.volume.back(), direct.finalVolume);
  EXPECT_EQ(record.curve.elapsedSeconds.back(), static_cast<double>(direct.elapsedSeconds));
  EXPECT_EQ(record.dataErrors, 0);
}

TEST(RunOne, StopsBetweenStepsWhenAsked) {
  // Asked before the run: it ends after its first step, with that step kept.
  std::atomic<bool> stop{true};
  RunRecord record = runOne(percola::SolverInputs{}, &stop);
  EXPECT_TRUE(record.stopped);
  EXPECT_EQ(record.stepsRun, 1);
  EXPECT_EQ(record.curve.volume.size(), 1u);
  stop = false;
  record = runOne(percola::SolverInputs{}, &stop);
  EXPECT_FALSE(record.stopped);
  EXPECT_EQ(record.stepsRun, 178);
}

TEST(RunOne, FailureAndDataErrorsCounted) {
  percola::SolverInputs in;
  in.shapeN = 2;  // m = 0: a division by zero before the first step
  RunRecord record = runOne(in);
  ASSERT_TRUE(record.failureCode);
  EXPECT_EQ(*record.failureCode, percola::solver_rte::DivisionByZero);
  EXPECT_TRUE(record.curve.volume.empty());
  in = {};
  in.pondDepth = 5;  // a shallow pond: data-error notices, and the run goes on
  record = runOne(in);
  EXPECT_FALSE(record.failureCode);
  EXPECT_GT(record.dataErrors, 0);
}

TEST(RowText, FieldsInOrder) {
  percola::SolverInputs in;
  in.condSat = 1.5e-6;
  in.pondDepth = 30;
  RunRecord record;
  record.curve = {{100, 200}, {0.25, 0.5}};
  record.firstUnstableStep = 2;
  record.dataErrors = 4;
  // Times inside, at the end and after the run's end.
  EXPECT_EQ(rowText(7, {"condSat", "pondDepth"}, in, record, {50, 200, 300}),
            "7,1.5e-06,30,ok,,,4,0.5,0.125,0.5,,2");
  record.failureCode = 205;
  record.failureStep = 3;
  record.failureMessage = "Floating point overflow in exp";
  record.firstUnstableStep.reset();
  EXPECT_EQ(rowText(8, {"pondDepth"}, in, record, {}), "8,30,205,3,Floating point overflow in exp,4,0.5,");
  record.curve = {};
  record.failureStep = 0;
  record.failureMessage = "an error, \"quoted\"";
  EXPECT_EQ(rowText(9, {"pondDepth"}, in, record, {10}), "9,30,205,0,\"an error, \"\"quoted\"\"\",4,,,");
  EXPECT_EQ(splitFields(rowText(9, {"pondDepth"}, in, record, {10}))[4], "an error, \"quoted\"");
  // A run not made: its refusal, every result empty.
  EXPECT_EQ(refusedRowText(10, {"pondDepth"}, in, "thetaInitial: must be above thetaRes (0.2), not 0.1", 2),
            "10,30,refused,,\"thetaInitial: must be above thetaRes (0.2), not 0.1\",,,,,");
  EXPECT_EQ(splitFields(refusedRowText(10, {"pondDepth"}, in, "why", 2)).size(),
            splitFields(headerLine({"pondDepth"}, {"1", "2"})).size());
  // Reals read back as the same double.
  in.thetaSat = 0.1 + 0.2;
  const std::string row = rowText(1, {"thetaSat"}, in, record, {});
  EXPECT_EQ(std::stod(row.substr(2, row.find(',', 2) - 2)), 0.1 + 0.2);
}

TEST(RunPool, StopStartsNoFurtherRun) {
  std::vector<int64_t> runs{1, 2, 3, 4, 5};
  std::atomic<bool> stop{false};
  std::vector<int64_t> done;
  // One thread: the run that sets stop ends normally, the rest never start.
  const bool complete = runPool(
      runs, 1, stop, [](int64_t r) -> std::optional<std::string> { return std::to_string(r); },
      [&](int64_t r, std::string&& row) {
        EXPECT_EQ(row, std::to_string(r));
        done.push_back(r);
        if (done.size() == 2) stop = true;
      });
  EXPECT_FALSE(complete);
  EXPECT_EQ(done.size(), 2u);
  // A run that gives no row (stopped midway) is not finished.
  stop = false;
  done.clear();
  EXPECT_FALSE(runPool(
      runs, 3, stop, [](int64_t r) -> std::optional<std::string> { return r == 4 ? std::nullopt : std::optional<std::string>("x"); },
      [&](int64_t r, std::string&&) { done.push_back(r); }));
  EXPECT_EQ(done.size(), 4u);
  // Every run on many threads, each once.
  done.clear();
  std::vector<int64_t> many;
  for (int64_t r = 1; r <= 200; ++r) many.push_back(r);
  EXPECT_TRUE(runPool(
      many, 8, stop, [](int64_t) -> std::optional<std::string> { return std::string(); },
      [&](int64_t r, std::string&&) { done.push_back(r); }));
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, many);
}

}  // namespace
}  // namespace percola::sweeps

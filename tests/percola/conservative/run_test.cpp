// The run's contract: outputs and fields land exactly on their times, the
// observer sees every output and step, a stop ends the run after the
// current step, a step that cannot converge above minTimeStep ends it with
// a Failure naming time, cell and cause and keeps the outputs up to the
// last good state; the same inputs give the same bits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

namespace {

cv::Inputs shortCase() {
  cv::Inputs in;
  in.cellSize = 0.02;
  in.endTime = 1800;
  return in;
}

}  // namespace

TEST(ConservativeRun, LandsOnEveryTime) {
  const cv::Inputs in = shortCase();
  const std::vector<double> outputs{0, 100, 333.3, 1000, 1800}, fields{0, 500, 1800};
  int seen = 0, steps = 0;
  double lastStep = 0;
  cv::Observer observer;
  observer.output = [&](const cv::Output&) { ++seen; };
  observer.step = [&](double t, double end) {
    ++steps;
    EXPECT_GT(t, lastStep);
    EXPECT_EQ(end, 1800);
    lastStep = t;
  };
  const cv::Result r = cv::run(in, outputs, fields, observer);
  ASSERT_FALSE(r.failure);
  ASSERT_EQ(r.outputs.size(), outputs.size());
  for (size_t k = 0; k < outputs.size(); ++k) EXPECT_EQ(r.outputs[k].time, outputs[k]);
  ASSERT_EQ(r.fields.size(), fields.size());
  for (size_t k = 0; k < fields.size(); ++k) EXPECT_EQ(r.fields[k].time, fields[k]);
  EXPECT_EQ(seen, static_cast<int>(outputs.size()));
  EXPECT_EQ(steps, r.statistics.timeSteps);
  EXPECT_EQ(r.last.time, 1800);
  EXPECT_EQ(r.outputs[0].pitInflow, 0);
  EXPECT_GT(r.outputs[0].inflowRate, 0);  // the flux of the initial state
  // Pit cells hold NaN, soil cells a head and water content.
  EXPECT_TRUE(std::isnan(r.fields[0].head[0]));
  EXPECT_FALSE(std::isnan(r.fields[0].head.back()));
  EXPECT_NEAR(r.fields[0].theta.back(), in.thetaInitial, 1e-12);
}

TEST(ConservativeRun, StopEndsAfterTheCurrentStep) {
  const cv::Inputs in = shortCase();
  std::atomic<bool> stop{false};
  cv::Observer observer;
  observer.stop = &stop;
  observer.step = [&](double, double) { stop = true; };
  const cv::Result r = cv::run(in, cv::intervalTimes(300, 1800), {}, observer);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(r.statistics.timeSteps, 1);
  EXPECT_LT(r.last.time, 1800);
}

TEST(ConservativeRun, FailureKeepsTheGoodOutputs) {
  cv::Inputs in = shortCase();
  in.maxIterations = 1;  // one Newton iteration cannot meet the tolerance at the pond's first contact
  in.minTimeStep = in.maxTimeStep = 100;
  const cv::Result r = cv::run(in, cv::intervalTimes(100, 1800), {});
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->time, r.last.time);
  EXPECT_GE(r.failure->cellColumn, 0);
  EXPECT_GE(r.failure->cellRow, 0);
  EXPECT_NE(r.failure->message.find("no convergence"), std::string::npos) << r.failure->message;
  EXPECT_NE(r.failure->message.find("cell ("), std::string::npos) << r.failure->message;
  for (const cv::Output& o : r.outputs) EXPECT_LE(o.time, r.failure->time);
}

TEST(ConservativeRun, InvalidInputsFailBeforeRunning) {
  cv::Inputs in = shortCase();
  in.cellSize = 0.03;
  const cv::Result r = cv::run(in, {0, 100}, {});
  ASSERT_TRUE(r.failure);
  EXPECT_NE(r.failure->message.find("cellSize"), std::string::npos);
}

TEST(ConservativeRun, SameBitsSideBySideInThreads) {
  cv::Inputs in = shortCase();
  in.faceConductivity = cv::FaceConductivity::Upstream;
  const auto times = cv::intervalTimes(300, 1800);
  cv::Result a, b;
  std::thread ta([&] { a = cv::run(in, times, {}); });
  std::thread tb([&] { b = cv::run(in, times, {}); });
  ta.join();
  tb.join();
  ASSERT_EQ(a.outputs.size(), b.outputs.size());
  for (size_t k = 0; k < a.outputs.size(); ++k) {
    EXPECT_EQ(a.outputs[k].pitInflow, b.outputs[k].pitInflow);
    EXPECT_EQ(a.outputs[k].storageChange, b.outputs[k].storageChange);
    EXPECT_LE(std::fabs(a.outputs[k].massBalanceError), 1e-6);
  }
  ASSERT_EQ(a.last.head.size(), b.last.head.size());
  EXPECT_EQ(std::memcmp(a.last.head.data(), b.last.head.data(), a.last.head.size() * sizeof(double)), 0);  // NaN in pit cells
}

// Mass balance on the Carsel & Parrish (1988) clay (slow: n = 1.09 makes
// the Newton iterations work hardest): |mass_balance_error| <= 1e-6 at every
// output, as in mass_balance_test.cpp.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"
#include "tests/percola/conservative/balance.h"

namespace cv = percola::conservative;

using balance::expectBalanced;
using balance::runToEnd;
using balance::texture;

TEST(ConservativeMassBalance, Clay) {
  const cv::Inputs in = texture(0.068, 0.38, 0.008, 1.09, 0.20);
  expectBalanced(runToEnd(in), in);
}

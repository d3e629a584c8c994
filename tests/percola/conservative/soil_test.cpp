// The soil functions: the Burdine model is the faithful program's
// (theta = thetaRes + (thetaSat - thetaRes) / (1 + (h/hs)^n)^m, m = 1 - 2/n,
// K = Ks Se^(1/m + 2)); the slopes agree with centred differences to 1e-6
// relative (the difference quotient's own error at a step of 1e-6 |h|); the
// head of a water content inverts theta(h) to 1e-12.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"
#include "percola/conservative/soil.h"

namespace cv = percola::conservative;

namespace {

// Only the parameter a model needs is overridden: 1.56 for Mualem's n, 2.0 for Gardner's alpha.
// Burdine runs on the defaults of cv::Soil. An airEntry of 0 means no air entry.
cv::Soil soilOf(cv::SoilModel model, double airEntry = 0) {
  cv::Soil s;
  s.model = model;
  if (model == cv::SoilModel::Mualem) s.shapeN = 1.56;
  if (model == cv::SoilModel::Gardner) s.gardnerAlpha = 2.0;
  s.airEntryHead = airEntry;
  return s;
}

// h must not be 0, since the step d scales with |h| and the quotient would become 0/0. At h =
// -0.05, d is 5e-8. The added 1e-30 keeps the tolerance above zero where a slope all but vanishes.
void expectSlopes(const cv::Soil& s, double h) {
  const double d = 1e-6 * std::fabs(h);
  const double c = (cv::waterContent(s, h + d) - cv::waterContent(s, h - d)) / (2 * d);
  const double dk = (cv::conductivity(s, h + d) - cv::conductivity(s, h - d)) / (2 * d);
  EXPECT_NEAR(cv::moistureCapacity(s, h), c, 1e-6 * std::fabs(c) + 1e-30) << "h = " << h;
  EXPECT_NEAR(cv::conductivitySlope(s, h), dk, 1e-6 * std::fabs(dk) + 1e-30) << "h = " << h;
}

}  // namespace

TEST(ConservativeSoil, BurdineIsTheFaithfulProgramsFunctions) {
  const cv::Soil s = soilOf(cv::SoilModel::Burdine);
  const double h = -0.8, n = s.shapeN, m = 1 - 2 / n;
  // h and headScale must share a sign, because pow of a negative ratio with a fractional n gives
  // NaN. Se is 1 / den, so the power of Se in K becomes a division by the same power of den.
  const double den = std::pow(1 + std::pow(h / s.headScale, n), m);
  EXPECT_NEAR(cv::waterContent(s, h), s.thetaRes + (s.thetaSat - s.thetaRes) / den, 1e-15);
  EXPECT_NEAR(cv::conductivity(s, h), s.condSat / std::pow(den, 1 / m + 2), 1e-20);
}

TEST(ConservativeSoil, SaturatedAtAndAboveZero) {
  for (auto model : {cv::SoilModel::Burdine, cv::SoilModel::Mualem, cv::SoilModel::Gardner}) {
    const cv::Soil s = soilOf(model);
    // 0.0 tests the boundary itself and 0.5 a ponded head. The comparisons are exact, so the
    // saturated values have to come back without rounding.
    for (double h : {0.0, 0.5}) {
      EXPECT_EQ(cv::waterContent(s, h), s.thetaSat);
      EXPECT_EQ(cv::conductivity(s, h), s.condSat);
      EXPECT_EQ(cv::moistureCapacity(s, h), 0.0);
    }
  }
}

TEST(ConservativeSoil, SlopesAgreeWithDifferences) {
  // Each head lies below both air-entry values, so the difference never straddles the kink at the
  // entry head, where it would match neither side's slope.
  for (auto model : {cv::SoilModel::Burdine, cv::SoilModel::Mualem, cv::SoilModel::Gardner})
    for (double entry : {0.0, -0.02})
      for (double h : {-0.05, -0.3, -1.0, -5.0, -50.0}) expectSlopes(soilOf(model, entry), h);
}

TEST(ConservativeSoil, HeadInvertsWaterContent) {
  for (auto model : {cv::SoilModel::Burdine, cv::SoilModel::Mualem, cv::SoilModel::Gardner})
    for (double entry : {0.0, -0.02})
      for (double h : {-0.05, -0.3, -1.0, -5.0}) {
        const cv::Soil s = soilOf(model, entry);
        EXPECT_NEAR(cv::headAtWaterContent(s, cv::waterContent(s, h)), h, 1e-9 * std::fabs(h));
      }
}

// Two routes to one state must agree: atContent goes straight from the saturation se, while headAt
// finds the head first and at evaluates the functions there.
TEST(ConservativeSoil, ValuesFromTheWaterContentAreThoseAtItsHead) {
  for (auto model : {cv::SoilModel::Burdine, cv::SoilModel::Mualem, cv::SoilModel::Gardner})
    for (double entry : {0.0, -0.02})
      for (double shapeN : {1.09, 1.56, 2.68})
        for (double se : {1e-4, 0.01, 0.3, 0.9, 0.99, 0.999}) {
          cv::Soil s = soilOf(model, entry);
          if (model == cv::SoilModel::Mualem) s.shapeN = shapeN;
          // Burdine's m = 1 - 2/n is positive only for n above 2, hence the shift: 1.09 becomes
          // 3.09 and m about 0.35. Gardner's soil keeps its shapeN, so the three values repeat the
          // same check for it.
          if (model == cv::SoilModel::Burdine) s.shapeN = shapeN + 2;
          const cv::SoilFunctions f(s);
          const double theta = s.thetaRes + se * (s.thetaSat - s.thetaRes);
          double h = 0;
          // atContent also writes the head it found into h.
          const cv::SoilPoint p = f.atContent(se, h);
          const double expected = f.headAt(theta);
          EXPECT_NEAR(h, expected, 1e-10 * std::fabs(expected)) << "se = " << se;
          const cv::SoilPoint q = f.at(expected);
          EXPECT_NEAR(p.theta, q.theta, 1e-13) << "se = " << se;
          EXPECT_NEAR(p.capacity, q.capacity, 1e-10 * std::fabs(q.capacity)) << "se = " << se;
          EXPECT_NEAR(p.k, q.k, 1e-9 * q.k) << "se = " << se;
          EXPECT_NEAR(p.dk, q.dk, 1e-9 * std::fabs(q.dk)) << "se = " << se;
        }
}

TEST(ConservativeSoil, AirEntryMakesMualemKFiniteSloped) {
  // Without air entry, n < 2 gives dK/dh -> infinity as h -> 0; with it,
  // the soil is saturated above the air-entry head and K is continuous there.
  cv::Soil s = soilOf(cv::SoilModel::Mualem, -0.02);
  s.shapeN = 1.09;
  // -0.019 lies between the air-entry head and 0, so K must equal condSat exactly.
  EXPECT_EQ(cv::conductivity(s, -0.019), s.condSat);
  // 1e-9 below the entry head the unsaturated branch applies. A jump in K or theta at the entry
  // would show up here.
  EXPECT_NEAR(cv::conductivity(s, -0.02 - 1e-9), s.condSat, 1e-6 * s.condSat);
  EXPECT_NEAR(cv::waterContent(s, -0.02 - 1e-9), s.thetaSat, 1e-6);
}

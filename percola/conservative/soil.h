// The soil's hydraulic functions, evaluated together at one head: water
// content, moisture capacity, conductivity and its slope, with the air-entry
// correction (Ippisch et al. 2006) when airEntryHead < 0.
#pragma once

#include "percola/conservative/conservative.h"

namespace percola::conservative {

struct SoilPoint {
  double theta = 0;     // water content
  double capacity = 0;  // d theta / dh, 1/m
  double k = 0;         // conductivity, m/s
  double dk = 0;        // dK / dh, 1/s
};

// The soil's constants worked out once (m, exponents, the air-entry
// scaling), so that an evaluation costs a few exp and log calls.
class SoilFunctions {
 public:
  explicit SoilFunctions(const Soil& soil);
  SoilPoint at(double h) const;
  double headAt(double theta) const;
  // The soil values at scaled saturation 0 < se < 1 and, in h, its head:
  // at(headAt(theta)) for theta = thetaRes + se (thetaSat - thetaRes), up
  // to rounding, with the logarithms of the head's inversion reused.
  SoilPoint atContent(double se, double& h) const;
  const Soil& soil() const { return soil_; }

 private:
  void mualemConductivity(double se, double u, double h, double dlnSe, SoilPoint& r) const;

  Soil soil_;
  double m_ = 0;         // Burdine 1 - 2/n, Mualem 1 - 1/n
  double exponent_ = 0;  // Burdine: K = Ks Se^exponent
  double seEntry_ = 1;   // Se of the unscaled curve at the air-entry head
  double logSeEntry_ = 0;
  double gEntry_ = 1;    // Mualem: 1 - (1 - Se^(1/m))^m at the air-entry head
  double entry_ = 0;     // air-entry head, <= 0
  // Mualem with n < 2 and no air entry: K has an infinite slope at
  // saturation (K(-1e-10 m) is still ~0.76 Ks for n = 1.09), which no Newton
  // iteration resolves in double precision. Within kSmoothing (3 mm) of
  // saturation K is taken linear between K(-kSmoothing) and Ks: a numerical
  // device, the water content untouched. On the clay of Carsel & Parrish
  // (n = 1.09) from -3 m it raises the 6 h volume by 0.23 % against a
  // 0.1 mm band (0.09 % at 1 mm), loam's (n = 1.56) by 0.01 % against 1 mm;
  // clay then takes 146 steps, against 210 at 1 mm and 1051 at 0.1 mm.
  bool smooth_ = false;
  double kSmooth_ = 0, dkSmooth_ = 0;

 public:
  static constexpr double kSmoothing = 3e-3;  // m
};

}  // namespace percola::conservative

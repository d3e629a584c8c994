#include "percola/conservative/soil.h"

#include <cmath>

namespace percola::conservative {

// Burdine and Mualem share p = (h / headScale)^n, u = 1 + p and the
// unscaled Se = u^-m; with an air-entry head h_e < 0 the curves are those of
// Ippisch et al. (2006): Se = Se(h) / Se(h_e) below h_e, saturated above, and
// Mualem's K = Ks Se^0.5 (g(h) / g(h_e))^2 with g = 1 - (1 - Se^(1/m))^m.
// Gardner: Se = e^(alpha (h - h_e)), K = Ks Se (a shift of the curve by h_e).
SoilFunctions::SoilFunctions(const Soil& soil) : soil_(soil) {
  entry_ = soil.airEntryHead < 0 ? soil.airEntryHead : 0.0;
  switch (soil.model) {
    case SoilModel::Burdine:
      m_ = 1.0 - 2.0 / soil.shapeN;
      exponent_ = 1.0 / m_ + 2.0;
      break;
    case SoilModel::Mualem:
      m_ = 1.0 - 1.0 / soil.shapeN;
      break;
    case SoilModel::Gardner:
      break;
  }
  if (entry_ < 0 && soil.model != SoilModel::Gardner) {
    const double p = std::pow(entry_ / soil.headScale, soil.shapeN);
    const double u = 1.0 + p;
    seEntry_ = std::pow(u, -m_);
    logSeEntry_ = std::log(seEntry_);
    if (soil.model == SoilModel::Mualem) gEntry_ = -std::expm1(m_ * std::log1p(-1.0 / u));
  }
  if (soil.model == SoilModel::Mualem && soil.shapeN < 2 && entry_ == 0) {
    const SoilPoint edge = at(-kSmoothing);
    kSmooth_ = edge.k;
    dkSmooth_ = (soil.condSat - edge.k) / kSmoothing;
    smooth_ = true;
  }
}

// Mualem's K and dK/dh at Se, with u = 1 + (h/headScale)^n and dlnSe =
// d ln Se / dh there.
void SoilFunctions::mualemConductivity(double se, double u, double h, double dlnSe, SoilPoint& r) const {
  const double g = -std::expm1(m_ * std::log1p(-1.0 / u));
  const double ratio = g / gEntry_;
  r.k = soil_.condSat * std::sqrt(se) * ratio * ratio;
  // dg/dh = -m n (1 - g) / (u h)
  r.dk = r.k * (0.5 * dlnSe - 2.0 * m_ * soil_.shapeN * (1.0 - g) / (u * h * g));
}

SoilPoint SoilFunctions::at(double h) const {
  const Soil& s = soil_;
  const double range = s.thetaSat - s.thetaRes;
  if (h >= entry_) return {s.thetaSat, 0.0, s.condSat, 0.0};
  SoilPoint r;
  const bool smoothed = smooth_ && h > -kSmoothing;
  if (s.model == SoilModel::Gardner) {
    const double se = std::exp(s.gardnerAlpha * (h - entry_));
    r.theta = s.thetaRes + range * se;
    r.capacity = range * s.gardnerAlpha * se;
    r.k = s.condSat * se;
    r.dk = s.gardnerAlpha * r.k;
    return r;
  }
  const double n = s.shapeN;
  const double p = std::exp(n * std::log(h / s.headScale));
  const double lu = std::log1p(p);
  const double u = 1.0 + p;
  const double seRaw = std::exp(-m_ * lu);
  const double se = seRaw / seEntry_;
  // d ln Se / dh = -m n p / (u h)
  const double dlnSe = -m_ * n * p / (u * h);
  r.theta = s.thetaRes + range * se;
  r.capacity = range * se * dlnSe;
  if (s.model == SoilModel::Burdine) {
    r.k = s.condSat * std::exp(exponent_ * std::log(se));
    r.dk = exponent_ * r.k * dlnSe;
  } else {
    mualemConductivity(se, u, h, dlnSe, r);
    if (smoothed) {
      r.k = kSmooth_ + dkSmooth_ * (h + kSmoothing);
      r.dk = dkSmooth_;
    }
  }
  return r;
}

double SoilFunctions::headAt(double theta) const {
  const Soil& s = soil_;
  const double se = (theta - s.thetaRes) / (s.thetaSat - s.thetaRes);
  if (se >= 1.0) return entry_;
  if (s.model == SoilModel::Gardner) return entry_ + std::log(se) / s.gardnerAlpha;
  const double seRaw = se * seEntry_;
  return s.headScale * std::pow(std::pow(seRaw, -1.0 / m_) - 1.0, 1.0 / s.shapeN);
}

// From ln Se_raw: ln u = -ln Se_raw / m, p = e^(ln u) - 1, h = headScale
// p^(1/n); the curves then need only e^(m ln(1 - 1/u)) (Mualem) or Se^exponent
// (Burdine) beyond these.
SoilPoint SoilFunctions::atContent(double se, double& h) const {
  const Soil& s = soil_;
  if (s.model == SoilModel::Gardner) {
    h = entry_ + std::log(se) / s.gardnerAlpha;
    return at(h);
  }
  const double lse = std::log(se * seEntry_);
  const double lu = -lse / m_;
  const double p = std::expm1(lu);
  const double lp = std::log(p);
  const double n = s.shapeN;
  h = s.headScale * std::exp(lp / n);
  if (h >= entry_ || (smooth_ && h > -kSmoothing)) return at(h);
  const double range = s.thetaSat - s.thetaRes;
  const double u = 1.0 + p;
  const double dlnSe = -m_ * n * p / (u * h);
  SoilPoint r;
  r.theta = s.thetaRes + range * se;
  r.capacity = range * se * dlnSe;
  if (s.model == SoilModel::Burdine) {
    r.k = s.condSat * std::exp(exponent_ * (lse - logSeEntry_));
    r.dk = exponent_ * r.k * dlnSe;
  } else {
    mualemConductivity(se, u, h, dlnSe, r);
  }
  return r;
}

double waterContent(const Soil& soil, double h) { return SoilFunctions(soil).at(h).theta; }
double moistureCapacity(const Soil& soil, double h) { return SoilFunctions(soil).at(h).capacity; }
double conductivity(const Soil& soil, double h) { return SoilFunctions(soil).at(h).k; }
double conductivitySlope(const Soil& soil, double h) { return SoilFunctions(soil).at(h).dk; }
double headAtWaterContent(const Soil& soil, double theta) { return SoilFunctions(soil).headAt(theta); }

}  // namespace percola::conservative

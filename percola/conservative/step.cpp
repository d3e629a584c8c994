#include "percola/conservative/step.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace percola::conservative {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

SparseLU::~SparseLU() { release(); }

void SparseLU::release() {
  if (numeric_) klu_free_numeric(&numeric_, &common_);
  if (symbolic_) klu_free_symbolic(&symbolic_, &common_);
}

bool SparseLU::factorize(Assembly::Matrix& m) {
  int* ap = m.outerIndexPtr();
  int* ai = m.innerIndexPtr();
  double* ax = m.valuePtr();
  if (!symbolic_) {
    klu_defaults(&common_);
    n_ = static_cast<int>(m.rows());
    symbolic_ = klu_analyze(n_, ap, ai, &common_);
    if (!symbolic_) return false;
  }
  if (numeric_) {
    if (klu_refactor(ap, ai, ax, symbolic_, numeric_, &common_) && klu_rcond(symbolic_, numeric_, &common_) &&
        common_.rcond > 1e-10)
      return true;
    klu_free_numeric(&numeric_, &common_);
  }
  numeric_ = klu_factor(ap, ai, ax, symbolic_, &common_);
  return numeric_ != nullptr && common_.status == KLU_OK;
}

int64_t SparseLU::factorNonzeros() const {
  return numeric_ ? static_cast<int64_t>(numeric_->lnz) + numeric_->unz + numeric_->nzoff : 0;
}

void SparseLU::solve(double* rhs) { klu_solve(symbolic_, numeric_, n_, 1, rhs, &common_); }

Newton::Newton(const Inputs& in, Assembly& assembly, Statistics& statistics)
    : in_(in), assembly_(assembly), stats_(statistics) {
  const Mesh& mesh = assembly.mesh();
  const int n = mesh.unknowns;
  scale_.resize(n);
  const double range = in.soil.thetaSat - in.soil.thetaRes;
  for (int i = 0; i < n; ++i) scale_[i] = 1.0 / (mesh.volume[i] * range);
  rhs_.resize(n);
  residual_.resize(n);
  columnScale_.assign(n, 0.0);
  thetaBase_.assign(n, 0.0);
  contentPoints_.resize(n);
}

// The scaled residual's largest entry (and its unknown) and its sum of
// squares; not finite stops at the first entry that is not.
Newton::Residual Newton::measure() const {
  Residual out;
  for (size_t i = 0; i < residual_.size(); ++i) {
    const double r = std::fabs(residual_[i]) * scale_[i];
    out.squares += r * r;
    if (!(r <= out.worst)) {
      if (!std::isfinite(r)) {
        out.finite = false;
        return out;
      }
      out.worst = r;
      out.cell = static_cast<int>(i);
    }
  }
  return out;
}

// The unknowns of the next factorisation: the water content in cells
// drier than kSwitch (Se) and of positive capacity, else the head. A column
// of the water content is the head's column divided by the capacity.
void Newton::chooseVariables() {
  const std::vector<SoilPoint>& points = assembly_.points();
  const Soil& soil = in_.soil;
  const double range = soil.thetaSat - soil.thetaRes;
  Assembly::Matrix& m = assembly_.matrix();
  double* v = m.valuePtr();
  const int* outer = m.outerIndexPtr();
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    const SoilPoint& p = points[i];
    const bool dry = trial_[i] < 0 && (p.theta - soil.thetaRes) < kSwitch * range && p.capacity > 0;
    columnScale_[i] = dry ? 1.0 / p.capacity : 0.0;
    if (dry)
      for (int k = outer[i]; k < outer[i + 1]; ++k) v[k] *= columnScale_[i];
  }
}

// trial = base + lambda * the solution in rhs_: heads directly, water
// contents through the head of the new content, kept below Se = kTop (the
// next iteration carries on in the head) and above half the old Se.
void Newton::update(double lambda) {
  const Soil& soil = in_.soil;
  const double range = soil.thetaSat - soil.thetaRes;
  const SoilFunctions& functions = assembly_.soil();
  for (size_t i = 0; i < trial_.size(); ++i) {
    if (columnScale_[i] == 0) {
      trial_[i] = base_[i] + lambda * rhs_[i];
      continue;
    }
    const double seOld = (thetaBase_[i] - soil.thetaRes) / range;
    double se = seOld + lambda * rhs_[i] / range;
    se = std::min(se, kTop);
    se = std::max(se, 0.5 * seOld);
    // The head and soil values together from Se: fewer exp and log calls
    // than the head from Se and the soil values from the head.
    contentPoints_[i] = functions.atContent(se, trial_[i]);
  }
  assembly_.givePoints(contentPoints_, columnScale_);
}

// The step's time weights. BDF2 on variable steps, w = dt / previous dt:
//   a0 (M - M^n) - a2 (M^n - M^(n-1)) = dt F(h),
// a0 = (1 + 2w) / (1 + w), a2 = w^2 / (1 + w), solved as the backward
// Euler residual M - old + dt' outflow with old = M^n + (a2 / a0)
// (M^n - M^(n-1)) and dt' = dt / a0. Backward Euler on the first step and
// after a step ratio above kMaxRatio (BDF2's zero stability ends at
// 1 + sqrt 2).
Newton::Weights Newton::weightsFor(double dt) const {
  Weights weights;
  weights.stepDt = dt;
  if (in_.timeScheme == TimeScheme::Bdf2 && havePrevious_ && previousDt_ > 0 && dt <= kMaxRatio * previousDt_) {
    const double w = dt / previousDt_;
    weights.a0 = (1 + 2 * w) / (1 + w);
    weights.a2 = w * w / (1 + w);
  }
  weights.dt = dt / weights.a0;
  return weights;
}

// old_ = M^n + (a2 / a0) (M^n - M^(n-1)), from the storage now_.
void Newton::setOldStorage(const Weights& weights) {
  const int n = assembly_.mesh().unknowns;
  const double a0 = weights.a0, a2 = weights.a2;
  old_.resize(n);
  for (int i = 0; i < n; ++i) old_[i] = a2 > 0 ? now_[i] + (a2 / a0) * (now_[i] - previousStorage_[i]) : now_[i];
}

// The residual and Jacobian at trial_, timed.
void Newton::assembleTrial(double dt, Fluxes& fluxes) {
  const auto start = std::chrono::steady_clock::now();
  assembly_.assemble(trial_, old_, dt, true, residual_, fluxes);
  stats_.assemblySeconds += secondsSince(start);
}

// The first guess: the last accepted step's change carried on (linear
// extrapolation in time), else the old state h; whichever has the smaller
// residual. trial_ and the assembly are left at the guess taken.
Newton::Residual Newton::firstGuess(const std::vector<double>& h, const Weights& weights, Fluxes& fluxes) {
  const int n = assembly_.mesh().unknowns;
  trial_ = h;
  assembleTrial(weights.dt, fluxes);
  const Residual kept = measure();
  if (!(havePrevious_ && previousDt_ > 0 && kept.finite && kept.worst > in_.tolerance)) return kept;
  const double ratio = std::min(weights.stepDt / previousDt_, 2.0);
  base_ = trial_;
  for (int i = 0; i < n; ++i) trial_[i] = h[i] + ratio * (h[i] - previous_[i]);
  assembleTrial(weights.dt, fluxes);
  const Residual extrapolated = measure();
  if (extrapolated.finite && extrapolated.squares < kept.squares) return extrapolated;
  trial_ = base_;
  assembleTrial(weights.dt, fluxes);
  return kept;
}

// A fresh factorisation of the Jacobian in the chosen unknowns; false when
// it is singular.
bool Newton::factor() {
  chooseVariables();
  const auto start = std::chrono::steady_clock::now();
  const bool factored = lu_.factorize(assembly_.matrix());
  stats_.factorSeconds += secondsSince(start);
  ++stats_.factorizations;
  stats_.factorNonzeros = lu_.factorNonzeros();
  return factored;
}

// The Newton correction into rhs_: the factors applied to -residual.
void Newton::solveCorrection() {
  const int n = assembly_.mesh().unknowns;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) rhs_[i] = -residual_[i];
  lu_.solve(rhs_.data());
  stats_.solveSeconds += secondsSince(start);
}

// The Newton update, halved while it does not reduce the residual's sum of
// squares (at most kHalvings times; the last is taken anyway). Returns the
// residual at the new trial_.
Newton::Residual Newton::lineSearch(const Residual& current, double dt, Fluxes& fluxes) {
  const int n = assembly_.mesh().unknowns;
  base_ = trial_;
  const std::vector<SoilPoint>& points = assembly_.points();
  for (int i = 0; i < n; ++i)
    if (columnScale_[i] != 0) thetaBase_[i] = points[i].theta;
  double lambda = 1.0;
  for (int halving = 0;; ++halving) {
    update(lambda);
    assembleTrial(dt, fluxes);
    const Residual next = measure();
    if ((next.finite && next.squares < current.squares) || halving >= kHalvings) return next;
    lambda *= 0.5;
  }
}

// The converged step taken: the water each boundary let in over the step,
// by the same recursion as the storage (a0 Q - a2 Q_previous = dt F), and
// the state kept for the next step's weights and first guess.
void Newton::accept(std::vector<double>& h, const Weights& weights, StepOutcome& out) {
  const double stepDt = weights.stepDt, a0 = weights.a0, a2 = weights.a2;
  out.converged = true;
  out.volumes.pit = (stepDt * out.fluxes.pit + a2 * lastVolumes_.pit) / a0;
  out.volumes.bottom = (stepDt * out.fluxes.bottom + a2 * lastVolumes_.bottom) / a0;
  out.volumes.side = (stepDt * out.fluxes.side + a2 * lastVolumes_.side) / a0;
  lastVolumes_ = out.volumes;
  previous_ = h;
  previousStorage_ = now_;
  previousDt_ = stepDt;
  havePrevious_ = true;
  h = trial_;
}

std::string Newton::noConvergence(double worst) const {
  char text[160];
  std::snprintf(text, sizeof text, "no convergence in %d iterations (scaled residual %.3g > tolerance %.3g)",
                in_.maxIterations, worst, in_.tolerance);
  return text;
}

StepOutcome Newton::step(std::vector<double>& h, double t, double dt) {
  StepOutcome out;
  assembly_.storageOf(h, now_);
  assembly_.setBoundaryTime(t + dt);
  const Weights weights = weightsFor(dt);
  setOldStorage(weights);
  Residual residual = firstGuess(h, weights, out.fluxes);
  // A fresh factorisation unless the last iteration, on the factors of an
  // earlier Jacobian, cut the residual at least kChordRate-fold.
  bool refactor = true;
  for (int iteration = 0;; ++iteration) {
    out.cell = residual.cell;
    if (!residual.finite) {
      out.cause = "the residual is not finite";
      return out;
    }
    if (residual.worst <= in_.tolerance) {
      accept(h, weights, out);
      return out;
    }
    if (iteration >= in_.maxIterations) {
      out.cause = noConvergence(residual.worst);
      return out;
    }
    if (refactor && !factor()) {
      out.cause = "the Jacobian is singular";
      return out;
    }
    ++out.iterations;
    ++stats_.iterations;
    const double before = residual.worst;
    solveCorrection();
    residual = lineSearch(residual, weights.dt, out.fluxes);
    refactor = !(residual.worst < before / kChordRate);
  }
}

}  // namespace percola::conservative

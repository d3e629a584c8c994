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
// squares; false when it is not finite.
bool Newton::measure(double& worst, int& worstCell, double& squares) const {
  worst = 0;
  worstCell = 0;
  squares = 0;
  for (size_t i = 0; i < residual_.size(); ++i) {
    const double r = std::fabs(residual_[i]) * scale_[i];
    squares += r * r;
    if (!(r <= worst)) {
      if (!std::isfinite(r)) return false;
      worst = r;
      worstCell = static_cast<int>(i);
    }
  }
  return true;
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

StepOutcome Newton::step(std::vector<double>& h, double t, double dt) {
  using clock = std::chrono::steady_clock;
  StepOutcome out;
  const int n = assembly_.mesh().unknowns;
  assembly_.storageOf(h, now_);
  assembly_.setBoundaryTime(t + dt);
  // BDF2 on variable steps, w = dt / previous dt:
  //   a0 (M - M^n) - a2 (M^n - M^(n-1)) = dt F(h),
  // a0 = (1 + 2w) / (1 + w), a2 = w^2 / (1 + w), solved as the backward
  // Euler residual M - old + dt' outflow with old = M^n + (a2 / a0)
  // (M^n - M^(n-1)) and dt' = dt / a0. Backward Euler on the first step and
  // after a step ratio above kMaxRatio (BDF2's zero stability ends at
  // 1 + sqrt 2).
  double a0 = 1, a2 = 0;
  if (in_.timeScheme == TimeScheme::Bdf2 && havePrevious_ && previousDt_ > 0 && dt <= kMaxRatio * previousDt_) {
    const double w = dt / previousDt_;
    a0 = (1 + 2 * w) / (1 + w);
    a2 = w * w / (1 + w);
  }
  old_.resize(n);
  for (int i = 0; i < n; ++i) old_[i] = a2 > 0 ? now_[i] + (a2 / a0) * (now_[i] - previousStorage_[i]) : now_[i];
  const double stepDt = dt;
  dt = dt / a0;
  // The first guess: the last accepted step's change carried on (linear
  // extrapolation in time), else the old state.
  // Whichever has the smaller residual.
  trial_ = h;
  auto start = clock::now();
  assembly_.assemble(trial_, old_, dt, true, residual_, out.fluxes);
  stats_.assemblySeconds += secondsSince(start);
  double worst, squares;
  int worstCell;
  bool refactor = true;
  bool finite = measure(worst, worstCell, squares);
  if (havePrevious_ && previousDt_ > 0 && finite && worst > in_.tolerance) {
    const double ratio = std::min(stepDt / previousDt_, 2.0);
    base_ = trial_;
    for (int i = 0; i < n; ++i) trial_[i] = h[i] + ratio * (h[i] - previous_[i]);
    start = clock::now();
    assembly_.assemble(trial_, old_, dt, true, residual_, out.fluxes);
    stats_.assemblySeconds += secondsSince(start);
    double w, q;
    int c;
    if (measure(w, c, q) && q < squares) {
      worst = w;
      worstCell = c;
      squares = q;
    } else {
      trial_ = base_;
      start = clock::now();
      assembly_.assemble(trial_, old_, dt, true, residual_, out.fluxes);
      stats_.assemblySeconds += secondsSince(start);
    }
  }
  for (int iteration = 0;; ++iteration) {
    out.cell = worstCell;
    if (!finite) {
      out.cause = "the residual is not finite";
      return out;
    }
    if (worst <= in_.tolerance) {
      out.converged = true;
      // The water each boundary let in over the step, by the same
      // recursion as the storage: a0 Q - a2 Q_previous = dt F.
      out.volumes.pit = (stepDt * out.fluxes.pit + a2 * lastVolumes_.pit) / a0;
      out.volumes.bottom = (stepDt * out.fluxes.bottom + a2 * lastVolumes_.bottom) / a0;
      out.volumes.side = (stepDt * out.fluxes.side + a2 * lastVolumes_.side) / a0;
      lastVolumes_ = out.volumes;
      previous_ = h;
      previousStorage_ = now_;
      previousDt_ = stepDt;
      havePrevious_ = true;
      h = trial_;
      return out;
    }
    if (iteration >= in_.maxIterations) {
      char text[160];
      std::snprintf(text, sizeof text, "no convergence in %d iterations (scaled residual %.3g > tolerance %.3g)",
                    in_.maxIterations, worst, in_.tolerance);
      out.cause = text;
      return out;
    }
    // A fresh factorisation unless the last iteration, on the factors of
    // an earlier Jacobian, cut the residual at least kChordRate-fold.
    if (refactor) {
      chooseVariables();
      start = clock::now();
      const bool factored = lu_.factorize(assembly_.matrix());
      stats_.factorSeconds += secondsSince(start);
      ++stats_.factorizations;
      stats_.factorNonzeros = lu_.factorNonzeros();
      if (!factored) {
        out.cause = "the Jacobian is singular";
        return out;
      }
    }
    ++out.iterations;
    ++stats_.iterations;
    const double before = worst;
    start = clock::now();
    for (int i = 0; i < n; ++i) rhs_[i] = -residual_[i];
    lu_.solve(rhs_.data());
    stats_.solveSeconds += secondsSince(start);
    // The Newton update, halved while it does not reduce the residual's
    // sum of squares (at most kHalvings times; the last is taken anyway).
    base_ = trial_;
    const std::vector<SoilPoint>& points = assembly_.points();
    for (int i = 0; i < n; ++i)
      if (columnScale_[i] != 0) thetaBase_[i] = points[i].theta;
    double lambda = 1.0;
    for (int halving = 0;; ++halving) {
      update(lambda);
      start = clock::now();
      assembly_.assemble(trial_, old_, dt, true, residual_, out.fluxes);
      stats_.assemblySeconds += secondsSince(start);
      double w, q;
      int c;
      const bool f = measure(w, c, q);
      if ((f && q < squares) || halving >= kHalvings) {
        worst = w;
        worstCell = c;
        squares = q;
        finite = f;
        refactor = !(worst < before / kChordRate);
        break;
      }
      lambda *= 0.5;
    }
  }
}

}  // namespace percola::conservative

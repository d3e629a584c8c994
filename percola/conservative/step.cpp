#include "percola/conservative/step.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

StepOutcome Newton::step(std::vector<double>& h, double t, double dt) {
  using clock = std::chrono::steady_clock;
  StepOutcome out;
  const int n = assembly_.mesh().unknowns;
  assembly_.storageOf(h, old_);
  assembly_.setBoundaryTime(t + dt);
  trial_ = h;
  auto start = clock::now();
  assembly_.assemble(trial_, old_, dt, true, residual_, out.fluxes);
  stats_.assemblySeconds += secondsSince(start);
  double worst, squares;
  int worstCell;
  bool finite = measure(worst, worstCell, squares);
  for (int iteration = 0;; ++iteration) {
    out.cell = worstCell;
    if (!finite) {
      out.cause = "the residual is not finite";
      return out;
    }
    if (worst <= in_.tolerance) {
      out.converged = true;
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
    start = clock::now();
    const bool factored = lu_.factorize(assembly_.matrix());
    stats_.factorSeconds += secondsSince(start);
    ++out.iterations;
    ++stats_.iterations;
    if (!factored) {
      out.cause = "the Jacobian is singular";
      return out;
    }
    start = clock::now();
    for (int i = 0; i < n; ++i) rhs_[i] = -residual_[i];
    lu_.solve(rhs_.data());
    stats_.solveSeconds += secondsSince(start);
    // The Newton update, halved while it does not reduce the residual's
    // sum of squares (at most kHalvings times; the last is taken anyway).
    base_ = trial_;
    double lambda = 1.0;
    for (int halving = 0;; ++halving) {
      for (int i = 0; i < n; ++i) trial_[i] = base_[i] + lambda * rhs_[i];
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
        break;
      }
      lambda *= 0.5;
    }
  }
}

}  // namespace percola::conservative

// One implicit step solved by Newton's method over a sparse direct solver
// (SuiteSparse KLU through Eigen: no BLAS, so a run gives the same bits at
// any thread count), the symbolic analysis done once and reused; and the
// adaptive step sizes of a whole run.
#pragma once

#include <Eigen/KLUSupport>
#include <Eigen/SparseCore>
#include <string>
#include <vector>

#include "percola/conservative/assembly.h"

namespace percola::conservative {

// How one attempted step ended.
struct StepOutcome {
  bool converged = false;
  int iterations = 0;         // linear solves done
  Fluxes fluxes;              // boundary inflows at the new state (m3/s) when converged
  Fluxes volumes;             // the water they let in over the step (m3), as the step's storage equation counts it
  std::string cause;          // why not, when not converged
  int cell = -1;              // the unknown of the largest residual
};

// KLU on a matrix of fixed pattern: the symbolic analysis (ordering) once,
// the first numeric factorisation with partial pivoting, later ones by
// klu_refactor on the same pivot sequence (redone with pivoting when the
// reciprocal pivot growth or condition estimate turns bad).
class SparseLU {
 public:
  ~SparseLU();
  bool factorize(Assembly::Matrix& matrix);  // false: singular
  void solve(double* rhs);                   // in place
  int size() const { return n_; }
  int64_t factorNonzeros() const;            // nnz(L) + nnz(U), off-diagonal blocks included

 private:
  void release();
  klu_common common_{};
  klu_symbolic* symbolic_ = nullptr;
  klu_numeric* numeric_ = nullptr;
  int n_ = 0;
};

class Newton {
 public:
  Newton(const Inputs& in, Assembly& assembly, Statistics& statistics);

  // From state h at time t to t + dt (BDF2 or backward Euler, see
  // Inputs::timeScheme); h holds the new
  // state when converged and is left as it was otherwise.
  StepOutcome step(std::vector<double>& h, double t, double dt);

 private:
  const Inputs& in_;
  Assembly& assembly_;
  Statistics& stats_;
  // The time weights of one step: dt = stepDt / a0 is the step of the
  // backward Euler form the residual is assembled in.
  struct Weights {
    double a0 = 1, a2 = 0, stepDt = 0, dt = 0;
  };
  // The scaled residual: its largest entry, that entry's unknown and the
  // sum of squares, as far as measured when not finite.
  struct Residual {
    double worst = 0, squares = 0;
    int cell = 0;
    bool finite = true;
  };
  Weights weightsFor(double dt) const;
  void setOldStorage(const Weights& weights);
  void assembleTrial(double dt, Fluxes& fluxes);
  Residual firstGuess(const std::vector<double>& h, const Weights& weights, Fluxes& fluxes);
  Residual measure() const;
  bool factor();
  void solveCorrection();
  Residual lineSearch(const Residual& current, double dt, Fluxes& fluxes);
  void accept(std::vector<double>& h, const Weights& weights, StepOutcome& out);
  std::string noConvergence(double worst) const;
  void chooseVariables();
  void update(double lambda);
  static constexpr double kSwitch = 0.99;  // Se below which a cell's unknown is its water content
  static constexpr double kTop = 0.999;    // Se a water-content update stops at
  static constexpr int kHalvings = 4;
  static constexpr double kChordRate = 30;

  SparseLU lu_;
  std::vector<double> old_, trial_, base_, residual_, scale_;
  Eigen::VectorXd rhs_;
  std::vector<double> columnScale_;  // 1 / capacity where the unknown is the water content, else 0
  std::vector<double> thetaBase_;    // water content before the update
  std::vector<SoilPoint> contentPoints_;  // soil values at the trial water contents
  std::vector<double> previous_;  // the state before the last accepted step
  std::vector<double> now_, previousStorage_;  // storage at the step's start and at the last step's start
  Fluxes lastVolumes_;                         // the last accepted step's boundary volumes
  static constexpr double kMaxRatio = 2.0;
  double previousDt_ = 0;
  bool havePrevious_ = false;
};

}  // namespace percola::conservative

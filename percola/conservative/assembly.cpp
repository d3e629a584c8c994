/*
 * Builds the nonlinear system of one implicit step: a residual per unknown and, on request, the
 * sparse Jacobian, from soil values at a trial head. The constructor fixes the sparsity pattern
 * and keeps the value position of each diagonal and face coefficient, so assembly writes by index
 * without searching. In assemble(), soil values come first, then storage, which overwrites
 * residuals and diagonals, then the faces, which accumulate onto them. Boundary heads and
 * conductivities are cached and hold until setBoundaryTime() runs again.
 */
#include "percola/conservative/assembly.h"

#include <algorithm>

namespace percola::conservative {

namespace {

// Binary search in the column's sorted row indices. The entry must exist, or the slot of the next
// larger row comes back. Rows 0, 1, 4 stored from position 7 put row 4 at 9.
int valueIndex(const Assembly::Matrix& m, int row, int col) {
  const int* begin = m.innerIndexPtr() + m.outerIndexPtr()[col];
  const int* end = m.innerIndexPtr() + m.outerIndexPtr()[col + 1];
  const int* at = std::lower_bound(begin, end, row);
  return static_cast<int>(at - m.innerIndexPtr());
}

}  // namespace

Assembly::Assembly(const Inputs& in, const Mesh& mesh)
    : mesh_(mesh),
      soil_(in.soil),
      ss_(in.specificStorage),
      upstream_(in.faceConductivity == FaceConductivity::Upstream) {
  const int n = mesh.unknowns;
  std::vector<Eigen::Triplet<double, int>> entries;
  entries.reserve(n + 2 * mesh.inner.size());
  // Explicit zeros still become stored entries, which is what reserves the pattern.
  for (int i = 0; i < n; ++i) entries.emplace_back(i, i, 0.0);
  for (const InnerFace& f : mesh.inner) {
    entries.emplace_back(f.a, f.b, 0.0);
    entries.emplace_back(f.b, f.a, 0.0);
  }
  matrix_.resize(n, n);
  matrix_.setFromTriplets(entries.begin(), entries.end());
  matrix_.makeCompressed();
  diagonal_.resize(n);
  for (int i = 0; i < n; ++i) diagonal_[i] = valueIndex(matrix_, i, i);
  ab_.resize(mesh.inner.size());
  ba_.resize(mesh.inner.size());
  for (size_t k = 0; k < mesh.inner.size(); ++k) {
    ab_[k] = valueIndex(matrix_, mesh.inner[k].a, mesh.inner[k].b);
    ba_[k] = valueIndex(matrix_, mesh.inner[k].b, mesh.inner[k].a);
  }
  boundaryHead_.resize(mesh.boundary.size());
  boundaryK_.resize(mesh.boundary.size());
  points_.resize(n);
  setBoundaryTime(0.0);
}

void Assembly::setBoundaryTime(double t) {
  for (size_t k = 0; k < mesh_.boundary.size(); ++k) {
    const BoundaryFace& f = mesh_.boundary[k];
    if (f.headFunction) boundaryHead_[k] = (*f.headFunction)(f.x, f.z, t);
    else boundaryHead_[k] = f.head;
    // The face head does not depend on the iterate, so its conductivity is computed once per
    // boundary time.
    boundaryK_[k] = soil_.at(boundaryHead_[k]).k;
  }
}

double Assembly::storage(int unknown, const SoilPoint& p, double h) const {
  const double thetaSat = soil_.soil().thetaSat;
  return mesh_.volume[unknown] * (p.theta + ss_ * (p.theta / thetaSat) * h);
}

void Assembly::storageOf(const std::vector<double>& h, std::vector<double>& out) const {
  out.resize(mesh_.unknowns);
  for (int i = 0; i < mesh_.unknowns; ++i) out[i] = storage(i, soil_.at(h[i]), h[i]);
}

double Assembly::totalStorage(const std::vector<double>& h) const {
  double sum = 0;
  for (int i = 0; i < mesh_.unknowns; ++i) sum += storage(i, soil_.at(h[i]), h[i]);
  return sum;
}

void Assembly::evaluate(const std::vector<double>& h) {
  if (givenPoints_) {
    const std::vector<SoilPoint>& given = *givenPoints_;
    const std::vector<double>& mask = *givenMask_;
    for (int i = 0; i < mesh_.unknowns; ++i) points_[i] = mask[i] != 0 ? given[i] : soil_.at(h[i]);
    // Given values serve one evaluation; keeping the pointers would apply them to a later,
    // different h. Only addresses are held, so the vectors must live until here.
    givenPoints_ = nullptr;
    givenMask_ = nullptr;
    return;
  }
  for (int i = 0; i < mesh_.unknowns; ++i) points_[i] = soil_.at(h[i]);
}

void Assembly::assemble(const std::vector<double>& h, const std::vector<double>& oldStorage, double dt, bool jacobian,
                        std::vector<double>& residual, Fluxes& fluxes) {
  evaluate(h);
  residual.resize(mesh_.unknowns);
  fluxes = {};
  addStorage(h, oldStorage, jacobian, residual);
  addInnerFaces(h, dt, jacobian, residual);
  addBoundaryFaces(h, dt, jacobian, residual, fluxes);
}

// Storage: each unknown's water less the old, and its derivative on the
// diagonal.
void Assembly::addStorage(const std::vector<double>& h, const std::vector<double>& oldStorage, bool jacobian,
                          std::vector<double>& residual) {
  const int n = mesh_.unknowns;
  const double thetaSat = soil_.soil().thetaSat;
  double* v = matrix_.valuePtr();
  for (int i = 0; i < n; ++i) {
    const SoilPoint& p = points_[i];
    const double vol = mesh_.volume[i];
    residual[i] = vol * (p.theta + ss_ * (p.theta / thetaSat) * h[i]) - oldStorage[i];
    // Product rule on theta (1 + Ss h / thetaSat), capacity being d theta / dh. Assigning also
    // clears the previous assembly's diagonal.
    if (jacobian)
      v[diagonal_[i]] = vol * (p.capacity * (1.0 + ss_ * h[i] / thetaSat) + ss_ * p.theta / thetaSat);
  }
}

// Faces between unknowns: F = c K_f (h_a - h_b + g) from a to b.
void Assembly::addInnerFaces(const std::vector<double>& h, double dt, bool jacobian, std::vector<double>& residual) {
  double* v = matrix_.valuePtr();
  for (size_t k = 0; k < mesh_.inner.size(); ++k) {
    const InnerFace& f = mesh_.inner[k];
    const SoilPoint& pa = points_[f.a];
    const SoilPoint& pb = points_[f.b];
    // Zero at hydrostatic balance, when h_b = h_a + g.
    const double drive = h[f.a] - h[f.b] + f.gravity;
    double kf, dfa, dfb;  // K_f and dF/dh_a, dF/dh_b over c
    if (!upstream_) {
      kf = 0.5 * (pa.k + pb.k);
      dfa = 0.5 * pa.dk * drive + kf;
      dfb = 0.5 * pb.dk * drive - kf;
    } else if (drive >= 0) {
      // Water leaves a, so only a's conductivity slope enters. Heads -1.0 and -1.2 with g = 0.01
      // give drive 0.21 and land here.
      kf = pa.k;
      dfa = pa.dk * drive + kf;
      dfb = -kf;
    } else {
      kf = pb.k;
      dfa = kf;
      dfb = pb.dk * drive - kf;
    }
    const double flux = dt * f.factor * kf * drive;
    // The same volume enters both rows with opposite signs, so inner faces cancel in the residual
    // sum and conserve water.
    residual[f.a] += flux;
    residual[f.b] -= flux;
    if (jacobian) {
      const double ca = dt * f.factor * dfa, cb = dt * f.factor * dfb;
      v[diagonal_[f.a]] += ca;
      // Two cells share at most one inner face, so off-diagonals can be assigned, while diagonals
      // gather several faces.
      v[ab_[k]] = cb;
      v[ba_[k]] = -ca;
      v[diagonal_[f.b]] -= cb;
    }
  }
}

// Boundary faces: G is the inflow into the cell.
void Assembly::addBoundaryFaces(const std::vector<double>& h, double dt, bool jacobian, std::vector<double>& residual,
                                Fluxes& fluxes) {
  double* v = matrix_.valuePtr();
  for (size_t k = 0; k < mesh_.boundary.size(); ++k) {
    const BoundaryFace& f = mesh_.boundary[k];
    const SoilPoint& pc = points_[f.cell];
    double g, dg;
    if (f.rule == FaceRule::FreeDrainage) {
      g = -f.factor * pc.k;
      dg = -f.factor * pc.dk;
    } else {
      const double kb = boundaryK_[k];
      // Gravity is signed toward the cell: with a water table (head 0) and g = -0.005, a cell at
      // -0.005 gets no flow.
      const double drive = boundaryHead_[k] - h[f.cell] + f.gravity;
      if (!upstream_) {
        const double kf = 0.5 * (kb + pc.k);
        g = f.factor * kf * drive;
        dg = f.factor * (0.5 * pc.dk * drive - kf);
      } else if (drive >= 0) {
        g = f.factor * kb * drive;
        dg = -f.factor * kb;
      } else {
        g = f.factor * pc.k * drive;
        dg = f.factor * (pc.dk * drive - pc.k);
      }
    }
    // Residuals hold volumes, hence dt; the fluxes below stay rates.
    residual[f.cell] -= dt * g;
    if (jacobian) v[diagonal_[f.cell]] -= dt * dg;
    switch (f.kind) {
      case FaceKind::Pit: fluxes.pit += g; break;
      case FaceKind::Bottom: fluxes.bottom += g; break;
      case FaceKind::Side: fluxes.side += g; break;
    }
  }
}

Fluxes Assembly::fluxes(const std::vector<double>& h) {
  std::vector<double> residual, zero(mesh_.unknowns, 0.0);
  Fluxes f;
  // With dt = 0 the face terms vanish from the discarded residual, but the rates do not depend on
  // dt. This still replaces points_ and uses up any given points.
  assemble(h, zero, 0.0, false, residual, f);
  return f;
}

}  // namespace percola::conservative

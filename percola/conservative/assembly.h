// The discrete equations of one implicit step: the mass residual of every
// unknown and its Jacobian, assembled into a sparse pattern fixed once (the
// value positions of every face are worked out at set-up, so an iteration
// allocates nothing), and the boundary fluxes of a state.
#pragma once

#include <Eigen/SparseCore>
#include <vector>

#include "percola/conservative/grid.h"
#include "percola/conservative/soil.h"

namespace percola::conservative {

// The inflows through the boundary faces in one state, m3/s.
struct Fluxes {
  double pit = 0, bottom = 0, side = 0;
};

class Assembly {
 public:
  using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

  Assembly(const Inputs& in, const Mesh& mesh);

  // The fixed heads of the boundary faces at time t (FaceHeads functions),
  // and their conductivities.
  void setBoundaryTime(double t);

  // The water a cell holds at head h, m3: V (theta + Ss (theta / thetaSat) h).
  double storage(int unknown, const SoilPoint& p, double h) const;
  // Water held by the whole state, m3.
  double totalStorage(const std::vector<double>& h) const;
  void storageOf(const std::vector<double>& h, std::vector<double>& out) const;

  // The residual R_i = M_i(h) - oldStorage_i + dt * (outflow of i at h), the
  // Jacobian dR/dh into matrix() when `jacobian`, and the boundary inflows at h.
  void assemble(const std::vector<double>& h, const std::vector<double>& oldStorage, double dt, bool jacobian,
                std::vector<double>& residual, Fluxes& fluxes);
  // The boundary inflows at h alone.
  Fluxes fluxes(const std::vector<double>& h);

  // Soil values for the next assemble() alone: those of the
  // unknowns with mask[i] != 0, already evaluated at that call's h[i].
  void givePoints(const std::vector<SoilPoint>& points, const std::vector<double>& mask) {
    givenPoints_ = &points;
    givenMask_ = &mask;
  }

  Matrix& matrix() { return matrix_; }
  // The soil values of the last assembled state.
  const std::vector<SoilPoint>& points() const { return points_; }
  const Mesh& mesh() const { return mesh_; }
  const SoilFunctions& soil() const { return soil_; }

 private:
  void evaluate(const std::vector<double>& h);
  void addStorage(const std::vector<double>& h, const std::vector<double>& oldStorage, bool jacobian,
                  std::vector<double>& residual);
  void addInnerFaces(const std::vector<double>& h, double dt, bool jacobian, std::vector<double>& residual);
  void addBoundaryFaces(const std::vector<double>& h, double dt, bool jacobian, std::vector<double>& residual,
                        Fluxes& fluxes);

  const Mesh& mesh_;
  SoilFunctions soil_;
  double ss_;
  bool upstream_;
  Matrix matrix_;
  std::vector<int> diagonal_;                // value index of (i, i)
  std::vector<int> ab_, ba_;                 // value index of (a, b) and (b, a) per inner face
  std::vector<double> boundaryHead_, boundaryK_;
  std::vector<SoilPoint> points_;            // soil values per unknown at the last evaluated h
  const std::vector<SoilPoint>* givenPoints_ = nullptr;
  const std::vector<double>* givenMask_ = nullptr;
};

}  // namespace percola::conservative

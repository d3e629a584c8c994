// The Jacobian of the residual agrees with centred differences of the
// residual (Newton's quadratic convergence rests on it), for each soil model
// and both face conductivities; tolerance 1e-5 relative to the column's
// largest entry (the difference quotient's truncation and rounding).
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/assembly.h"
#include "percola/conservative/grid.h"

namespace cv = percola::conservative;

namespace {

void expectJacobian(const cv::Inputs& in) {
  const cv::Mesh mesh = cv::makeMesh(in, {});
  cv::Assembly a(in, mesh);
  const int n = mesh.unknowns;
  std::vector<double> h(n), old, r, rp, rm;
  for (int i = 0; i < n; ++i) h[i] = -3.0 + 3.3 * std::fmod(i * 0.6180339887, 1.0);  // -3 .. 0.3 m
  a.storageOf(h, old);
  for (double& o : old) o *= 0.999;
  cv::Fluxes f;
  const double dt = 50;
  a.assemble(h, old, dt, true, r, f);
  const Eigen::MatrixXd j = Eigen::MatrixXd(a.matrix());
  for (int c = 0; c < n; c += 37) {
    const double d = 1e-7 * std::max(1.0, std::fabs(h[c]));
    std::vector<double> hp = h, hm = h;
    hp[c] += d;
    hm[c] -= d;
    a.assemble(hp, old, dt, false, rp, f);
    a.assemble(hm, old, dt, false, rm, f);
    double big = 0;
    for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(j(i, c)));
    for (int i = 0; i < n; ++i) {
      const double fd = (rp[i] - rm[i]) / (2 * d);
      EXPECT_NEAR(j(i, c), fd, 1e-5 * big) << "row " << i << " column " << c << " h " << h[c];
    }
  }
}

}  // namespace

TEST(ConservativeAssembly, JacobianBurdine) {
  cv::Inputs in;
  in.cellSize = 0.05;
  in.pitDepth = 0.3;
  in.pitWidth = 0.2;
  expectJacobian(in);
  in.faceConductivity = cv::FaceConductivity::Upstream;
  expectJacobian(in);
}

TEST(ConservativeAssembly, JacobianMualemClayAxisymmetric) {
  cv::Inputs in;
  in.cellSize = 0.05;
  in.geometry = cv::Geometry::Axisymmetric;
  in.soil.model = cv::SoilModel::Mualem;
  in.soil.shapeN = 1.09;
  in.soil.headScale = -1.25;
  in.zoneWeights = true;
  in.bottom = cv::Bottom::WaterTable;
  expectJacobian(in);
}

TEST(ConservativeAssembly, JacobianGardner) {
  cv::Inputs in;
  in.cellSize = 0.05;
  in.soil.model = cv::SoilModel::Gardner;
  in.soil.gardnerAlpha = 3;
  expectJacobian(in);
}

#include "percola/conservative/grid.h"

#include <algorithm>
#include <cmath>

namespace percola::conservative {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Shape {
  int columns = 0, rows = 0, pitColumns = 0, pitRows = 0;
};

Shape shapeOf(const Inputs& in) {
  Shape s;
  s.columns = std::max(wholeCells(in.domainWidth, in.cellSize), 0);
  s.rows = std::max(wholeCells(in.domainDepth, in.cellSize), 0);
  s.pitColumns = std::max(wholeCells(in.pitWidth, in.cellSize), 0);
  s.pitRows = in.pitDepth > 0 ? std::max(wholeCells(in.pitDepth, in.cellSize), 0) : 0;
  return s;
}

// Zone weight of a cell centre (x, z), as the faithful program's zones.
double zoneWeight(const Inputs& in, double x, double z) {
  const double waterSurface = in.pitDepth - in.pondDepth / 100.0;
  if (z > in.pitDepth) return x < in.pitWidth ? in.weightBelowPit : in.weightBelowSide;
  return z > waterSurface ? in.weightBesideWater : in.weightBesideDry;
}

}  // namespace

int wholeCells(double length, double cellSize) {
  if (!(length > 0) || !(cellSize > 0)) return -1;
  const double ratio = length / cellSize;
  const double whole = std::round(ratio);
  if (whole < 1 || std::fabs(ratio - whole) > 1e-9 * ratio) return -1;
  return static_cast<int>(whole);
}

Grid makeGrid(const Inputs& in) {
  const Shape s = shapeOf(in);
  Grid g;
  g.columns = s.columns;
  g.rows = s.rows;
  g.cellSize = in.cellSize;
  const double d = in.cellSize;
  g.x.resize(s.columns);
  g.z.resize(s.rows);
  for (int i = 0; i < s.columns; ++i) g.x[i] = (i + 0.5) * d;
  for (int j = 0; j < s.rows; ++j) g.z[j] = (j + 0.5) * d;
  g.cellVolume.assign(static_cast<size_t>(s.columns) * s.rows, 0.0);
  g.soil.assign(static_cast<size_t>(s.columns) * s.rows, 1);
  for (int j = 0; j < s.rows; ++j)
    for (int i = 0; i < s.columns; ++i) {
      const size_t k = static_cast<size_t>(j) * s.columns + i;
      if (i < s.pitColumns && j < s.pitRows) {
        g.soil[k] = 0;
        continue;
      }
      if (in.geometry == Geometry::Plane) {
        g.cellVolume[k] = d * d * in.thickness;
      } else {
        const double rw = i * d, re = (i + 1) * d;
        g.cellVolume[k] = kPi * (re * re - rw * rw) * d;
      }
    }
  return g;
}

namespace {

// Numbers the soil cells' unknowns in cell order, with their volumes.
void numberUnknowns(Mesh& m) {
  const Grid& g = m.grid;
  const int cells = g.columns * g.rows;
  m.unknownOfCell.assign(cells, -1);
  for (int k = 0; k < cells; ++k)
    if (g.soil[k]) {
      m.unknownOfCell[k] = m.unknowns++;
      m.cellOfUnknown.push_back(k);
      m.volume.push_back(g.cellVolume[k]);
    }
}

// Each cell's zone weight, 1 without zone weights.
std::vector<double> zoneWeights(const Inputs& in, const Grid& g) {
  std::vector<double> weight(g.columns * g.rows, 1.0);
  if (in.zoneWeights)
    for (int j = 0; j < g.rows; ++j)
      for (int i = 0; i < g.columns; ++i) weight[j * g.columns + i] = zoneWeight(in, g.x[i], g.z[j]);
  return weight;
}

// The mesh whose faces are being added, with what a face's conductance is
// made of.
struct FaceMaker {
  const Inputs& in;
  Mesh& m;
  std::vector<double> weight;
  double d;
  bool plane;

  // Face areas: a vertical face (between rows) of column i, a radial face
  // at distance r from the centre line or axis.
  double verticalArea(int i) const {
    if (plane) return d * in.thickness;
    const double rw = i * d, re = (i + 1) * d;
    return kPi * (re * re - rw * rw);
  }
  double radialArea(double r) const { return plane ? d * in.thickness : 2 * kPi * r * d; }
  // Conductivity multiplier of a face of mean weight w.
  double verticalShare(double w) const { return in.zoneWeights ? w : 1.0; }
  double horizontalShare(double w) const { return in.zoneWeights ? 1.0 - w : 1.0; }
  int at(int i, int j) const { return m.unknownOfCell[j * m.grid.columns + i]; }
  double w(int i, int j) const { return weight[j * m.grid.columns + i]; }
};

// Faces between two soil cells: each cell's right, then lower neighbour.
void addInnerFaces(FaceMaker& f) {
  const Grid& g = f.m.grid;
  const double d = f.d;
  for (int j = 0; j < g.rows; ++j)
    for (int i = 0; i < g.columns; ++i) {
      const int a = f.at(i, j);
      if (a < 0) continue;
      if (i + 1 < g.columns && f.at(i + 1, j) >= 0) {
        const double share = f.horizontalShare(0.5 * (f.w(i, j) + f.w(i + 1, j)));
        f.m.inner.push_back({a, f.at(i + 1, j), f.radialArea((i + 1) * d) / d * share, 0.0});
      }
      if (j + 1 < g.rows && f.at(i, j + 1) >= 0) {
        const double share = f.verticalShare(0.5 * (f.w(i, j) + f.w(i, j + 1)));
        f.m.inner.push_back({a, f.at(i, j + 1), f.verticalArea(i) / d * share, d});
      }
    }
}

// Top faces: the pit bottom (or the pond on the surface) over the pit's
// columns, closed beside it; FaceHeads.top replaces both.
void addTopFaces(FaceMaker& f, const Shape& s, const FaceHeads& faceHeads) {
  const Grid& g = f.m.grid;
  const double d = f.d;
  const double pondHead = f.in.pondDepth / 100.0;  // at the pit bottom
  for (int i = 0; i < g.columns; ++i) {
    if (faceHeads.top) {
      const int c = f.at(i, 0);
      if (c < 0) continue;
      f.m.boundary.push_back({c, FaceKind::Pit, FaceRule::FixedHead,
                              f.verticalArea(i) / (d / 2) * f.verticalShare(f.w(i, 0)), d / 2, 0.0, &faceHeads.top,
                              g.x[i], 0.0});
    } else if (i < s.pitColumns) {
      const int j = s.pitRows;
      if (j >= g.rows) continue;
      const int c = f.at(i, j);
      f.m.boundary.push_back({c, FaceKind::Pit, FaceRule::FixedHead,
                              f.verticalArea(i) / (d / 2) * f.verticalShare(f.w(i, j)), d / 2, pondHead, nullptr,
                              g.x[i], j * d});
    }
  }
}

// Pit wall: the inner faces of column pitColumns above the pit bottom, each
// carrying its wetted fraction with the head at the wetted part's mid-depth.
void addPitWall(FaceMaker& f, const Shape& s) {
  const double d = f.d;
  const double waterSurface = f.in.pitDepth - f.in.pondDepth / 100.0;  // depth, m (negative above the ground)
  for (int j = 0; j < s.pitRows; ++j) {
    const double top = j * d, bottom = (j + 1) * d;
    const double wetTop = std::max(top, waterSurface);
    if (wetTop >= bottom) continue;
    const double fraction = (bottom - wetTop) / d;
    const double mid = 0.5 * (wetTop + bottom);
    const int c = f.at(s.pitColumns, j);
    f.m.boundary.push_back({c, FaceKind::Pit, FaceRule::FixedHead,
                            f.radialArea(f.in.pitWidth) / (d / 2) * f.horizontalShare(f.w(s.pitColumns, j)) * fraction,
                            0.0, mid - waterSurface, nullptr, f.in.pitWidth, mid});
  }
}

// Bottom faces: a given head, the water table or free drainage.
void addBottomFaces(FaceMaker& f, const FaceHeads& faceHeads) {
  const Grid& g = f.m.grid;
  const double d = f.d;
  for (int i = 0; i < g.columns; ++i) {
    const int j = g.rows - 1;
    const int c = f.at(i, j);
    if (c < 0) continue;
    const double share = f.verticalShare(f.w(i, j));
    if (faceHeads.bottom) {
      f.m.boundary.push_back({c, FaceKind::Bottom, FaceRule::FixedHead, f.verticalArea(i) / (d / 2) * share, -d / 2,
                              0.0, &faceHeads.bottom, g.x[i], g.rows * d});
    } else if (f.in.bottom == Bottom::WaterTable) {
      f.m.boundary.push_back({c, FaceKind::Bottom, FaceRule::FixedHead, f.verticalArea(i) / (d / 2) * share, -d / 2,
                              0.0, nullptr, g.x[i], g.rows * d});
    } else if (f.in.bottom == Bottom::FreeDrainage) {
      f.m.boundary.push_back({c, FaceKind::Bottom, FaceRule::FreeDrainage, f.verticalArea(i) * share, 0.0, 0.0,
                              nullptr, g.x[i], g.rows * d});
    }
  }
}

// Test-only heads on the outer and centre faces.
void addSideFaces(FaceMaker& f, const FaceHeads& faceHeads) {
  const Grid& g = f.m.grid;
  const double d = f.d;
  for (int j = 0; j < g.rows; ++j) {
    if (faceHeads.outer) {
      const int c = f.at(g.columns - 1, j);
      if (c >= 0)
        f.m.boundary.push_back({c, FaceKind::Side, FaceRule::FixedHead,
                                f.radialArea(g.columns * d) / (d / 2) * f.horizontalShare(f.w(g.columns - 1, j)),
                                0.0, 0.0, &faceHeads.outer, g.columns * d, g.z[j]});
    }
    if (faceHeads.centre && f.plane) {
      const int c = f.at(0, j);
      if (c >= 0)
        f.m.boundary.push_back({c, FaceKind::Side, FaceRule::FixedHead,
                                f.radialArea(0.0) / (d / 2) * f.horizontalShare(f.w(0, j)), 0.0, 0.0,
                                &faceHeads.centre, 0.0, g.z[j]});
    }
  }
}

}  // namespace

Mesh makeMesh(const Inputs& in, const FaceHeads& faceHeads) {
  Mesh m;
  m.grid = makeGrid(in);
  const Shape s = shapeOf(in);
  numberUnknowns(m);
  FaceMaker f{in, m, zoneWeights(in, m.grid), in.cellSize, in.geometry == Geometry::Plane};
  addInnerFaces(f);
  addTopFaces(f, s, faceHeads);
  if (!faceHeads.top && s.pitColumns < m.grid.columns) addPitWall(f, s);
  addBottomFaces(f, faceHeads);
  addSideFaces(f, faceHeads);
  return m;
}

}  // namespace percola::conservative

// The finite-volume mesh of a run: the soil cells that hold an unknown, the
// faces between two of them and the boundary faces (pit, bottom, test-only
// fixed heads on the outer faces), each with its geometric factor, gravity
// offset and zone weight worked out once.
#pragma once

#include <vector>

#include "percola/conservative/conservative.h"

namespace percola::conservative {

// A face between unknowns a and b. The flux from a to b is
// factor * K_f * (h_a - h_b + gravity): factor = area / distance times the
// zone weight, gravity = the cell size when a lies above b, else 0.
struct InnerFace {
  int a = 0, b = 0;
  double factor = 0;
  double gravity = 0;
};

// Where a boundary face's water is counted.
enum class FaceKind { Pit, Bottom, Side };

// How a boundary face carries water into its cell.
enum class FaceRule {
  FixedHead,     // factor * K_f * (head - h_c + gravity), K_f from K(head) and K(h_c)
  FreeDrainage,  // -factor * K(h_c): unit gradient out of the bottom
};

// A boundary face of unknown `cell`: the inflow into the cell.
struct BoundaryFace {
  int cell = 0;
  FaceKind kind = FaceKind::Pit;
  FaceRule rule = FaceRule::FixedHead;
  double factor = 0;   // area / (cellSize / 2) times weight and wetted fraction; area times weight for free drainage
  double gravity = 0;  // +cellSize/2 for a face above its cell, -cellSize/2 below, 0 on a side
  double head = 0;     // fixed head (m), when not given by a FaceHeads function
  // The FaceHeads function giving the head at (x, z, t), or null.
  const std::function<double(double, double, double)>* headFunction = nullptr;
  double x = 0, z = 0;  // the face's centre
};

struct Mesh {
  Grid grid;
  int unknowns = 0;
  std::vector<int> cellOfUnknown;  // grid index of each unknown
  std::vector<int> unknownOfCell;  // -1 for pit cells
  std::vector<double> volume;      // per unknown, m3
  std::vector<InnerFace> inner;
  std::vector<BoundaryFace> boundary;
};

// The mesh of the inputs: FaceHeads functions (when set) replace the pond on
// the top faces, the bottom rule on the bottom, and close the outer and
// centre faces no longer.
Mesh makeMesh(const Inputs& in, const FaceHeads& faceHeads);

// Whole cells of `length` at `cellSize`, or -1 when they do not divide it to
// within 1e-9 relative.
int wholeCells(double length, double cellSize);

}  // namespace percola::conservative

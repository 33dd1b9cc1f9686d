// The snapshot job of an object's billboard images: `BillboardSnapshotJob`, what the offscreen
// snapshot pass draws of a schematic (its block instances and palette mesh) and the sphere it is
// framed on. Until the snapshot pass exists the job carries no blocks, only its framing, so the
// billboards of every kind take blank images but the right size and centre.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <vector>

#include "core/schematic/schematic.hpp"
#include "render/block_model_mesh.hpp"

namespace quarrend::render {

struct BillboardSnapshotJob {
  std::vector<VoxelInstance> instances;  // one per drawn block
  PaletteMesh mesh;
  std::array<float, 3> center{};  // centre of the bounding box, in blocks
  float radius = 0.5f;            // radius of the bounding sphere, in blocks
};

namespace billboard {

// The job of a schematic: centred on its box (w/2, h/2, l/2), framed on half its diagonal, at
// least 0.5 so an empty volume still frames one block.
BillboardSnapshotJob snapshot_job(const core::Schematic& schematic);

}  // namespace billboard
}  // namespace quarrend::render

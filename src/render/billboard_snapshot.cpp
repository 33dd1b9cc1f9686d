// The framing of billboard snapshot jobs.
#include "render/billboard_snapshot.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::render::billboard {

BillboardSnapshotJob snapshot_job(const core::Schematic& schematic) {
  const double w = schematic.size[0], h = schematic.size[1], l = schematic.size[2];
  BillboardSnapshotJob job;
  job.center = {static_cast<float>(w / 2), static_cast<float>(h / 2), static_cast<float>(l / 2)};
  job.radius = static_cast<float>(0.5 * std::max(1.0, std::sqrt(w * w + h * h + l * l)));
  return job;
}

}  // namespace quarrend::render::billboard

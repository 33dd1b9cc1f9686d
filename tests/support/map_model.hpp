// A CPU model of the terrain's top-down map pass at one pixel per cell, for the tests that check
// every pixel of a colour map: the offscreen project map, the command line's image and the
// window's export. Written from the pass's description, not from the shader.
//
// What the pass computes for the fragment at the centre of cell (x, z), from the cell planes and
// the view's uniform block: relief shading, material colour with the layer and biome tints, water
// and lava over submerged ground, contour lines; then stored either sRGB-encoded (the headless
// map's target) or unconverted (the window's views' format).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/project/terrain_project.hpp"
#include "render/terrain/project_map.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::test {

// How the target stores the shader's colour.
enum class MapStore {
  Srgb,   // Rgba8UnormSrgb: encoded on store
  Unorm,  // Rgba8Unorm: the linear value as it is
};

struct MapModel {
  using D3 = std::array<double, 3>;

  const core::TerrainProject& p;
  const render::Uniforms& u;
  MapStore store = MapStore::Srgb;

  // The stored colour of cell (x, z).
  std::array<uint8_t, 3> pixel(int64_t x, int64_t z) const;

 private:
  struct Water {
    double level, reference;
  };
  uint64_t at(int64_t x, int64_t z) const;
  double h(int64_t x, int64_t z) const;
  Water water(int64_t x, int64_t z) const;
  D3 material(int64_t x, int64_t z) const;
  double shade(const D3& n) const;
};

// The uniforms a fresh renderer hands the colour-map view for `request` (its matrix aside, which
// the per-pixel model does not need).
render::Uniforms map_uniforms(const core::TerrainProject& p, const render::MapFrameRequest& request);

// The uniforms of the offscreen project map under `options`: every layer group shown (annotations
// as asked), biomes instead of materials on request, the map's fixed sun.
render::Uniforms map_uniforms(const core::TerrainProject& p, const render::ProjectMapOptions& options);

// How a drawn image of the whole project differs from the model: the largest channel difference,
// how many cells lie beyond the tolerance and the first of them, described.
struct MapDifference {
  int worst = 0;
  size_t beyond = 0;
  std::string first;
};

// `pixels`: width × depth pixels of `channels` bytes (3 or 4, alpha ignored), row 0 at z = 0.
MapDifference compare_with_model(const MapModel& model, std::span<const uint8_t> pixels, uint32_t channels,
                                 int tolerance = 2);

// A 48 × 30 project with something of everything the map pass colours: three materials in
// patches, slopes from under the sea to above it, a raised lake, a lava pool, cells drained below
// the sea and a resource layer tinting diagonal bands.
std::shared_ptr<core::TerrainProject> varied_map_project();

// Expects `rgba` (width × depth pixels, 4 bytes each) to be the window's colour-map export of `p`
// drawn with the window's layer display `visibility`, the sun of time 1500 at azimuth 40° and
// contours every 10 blocks: within the tolerance of the model stored unconverted (the views'
// format), and far from it stored sRGB-encoded, so the check tells the two stores apart.
void expect_window_export_matches_model(const core::TerrainProject& p, const render::LayerVisibility& visibility,
                                        std::span<const uint8_t> rgba);

}  // namespace quarrend::test

#include "support/map_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>

#include "app/kit/view_kit/viewport_helpers.hpp"
#include "render/terrain/page_layout.hpp"

namespace quarrend::test {
namespace {

using D3 = MapModel::D3;
using render::Vec4f;

D3 lerp(const D3& a, const D3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
D3 scale(const D3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
D3 rgb_of(const Vec4f& v) { return {v[0], v[1], v[2]}; }

}  // namespace

uint64_t MapModel::at(int64_t x, int64_t z) const {
  x = std::clamp<int64_t>(x, 0, static_cast<int64_t>(p.width) - 1);
  z = std::clamp<int64_t>(z, 0, static_cast<int64_t>(p.depth) - 1);
  return static_cast<uint64_t>(z) * p.width + static_cast<uint64_t>(x);
}

// Heights are stored in sixteenths; the tests use whole blocks.
double MapModel::h(int64_t x, int64_t z) const { return std::round(p.height_at(at(x, z))); }

MapModel::Water MapModel::water(int64_t x, int64_t z) const {
  const uint64_t i = at(x, z);
  const double tw = p.tile_water_at(i);
  const double global = u.d[2] >= 0.5 ? u.b[0] : -10000.0;
  if (tw == -32768) return {global, global};
  if (tw >= -25000 && tw <= -15000) {
    if (u.b[0] > -20000 - tw) return {global, global};
    return {h(x, z), global};  // drained: no water over the cell
  }
  if (p.fluid_at(i) == 1) {
    const double level = u.f[0] >= 0.5 ? tw : global;
    return {level, level};
  }
  if (u.d[2] < 0.5) return {-10000, -10000};
  if (tw > 0) return {std::max<double>(u.b[0], tw), std::max<double>(u.b[0], tw)};
  return {tw, tw};
}

D3 MapModel::material(int64_t x, int64_t z) const {
  namespace terrain3d = render::terrain3d;
  const uint64_t i = at(x, z);
  const Vec4f& pal = u.palette[p.surface_at(i)];
  D3 colour = pal[3] > 0.5 ? rgb_of(pal) : D3{0, 0, 0};
  std::array<D3, 5> sum{};
  std::array<double, 5> weight{}, peak{};
  const std::array<const render::ColorTable*, 6> tables = {&u.covers,    &u.objects,  &u.resources,
                                                          &u.features, &u.combined, &u.annotations};
  int used = 0;
  for (uint32_t cat = 0; cat < 6 && used < 7; ++cat) {
    for (const core::LayerInst& inst : p.stack_at(terrain3d::OVERLAY_CATS[cat], static_cast<uint32_t>(i))) {
      if (inst.id == 0 || inst.alpha == 0 || used == 7) continue;
      ++used;
      if ((cat == 1 && u.c[3] <= 0.5) || (cat == 0 && u.f[1] <= 0.5)) continue;
      const Vec4f& o = (*tables[cat])[inst.id - 1];
      if (o[3] <= 0.5) continue;
      const uint32_t group = cat <= 1 ? 0 : std::min<uint32_t>(cat - 1, 4);
      const double a = terrain3d::overlay_alpha4(inst.alpha) / 15.0;
      for (int c = 0; c < 3; ++c) sum[group][c] += o[c] * a;
      weight[group] += a;
      peak[group] = std::max(peak[group], a);
    }
  }
  const Vec4f& b = u.biomes[p.biome_at(i)];
  if (b[3] > 0.5) {
    for (int c = 0; c < 3; ++c) sum[0][c] += b[c];
    weight[0] += 1;
    peak[0] = 1;
  }
  for (uint32_t g = 0; g < 5; ++g) {
    if (weight[g] > 0) colour = lerp(colour, scale(sum[g], 1 / weight[g]), g < 4 ? 0.8 * peak[g] : peak[g]);
  }
  return colour;
}

double MapModel::shade(const D3& n) const {
  const double len = std::sqrt(u.c[0] * u.c[0] + u.c[1] * u.c[1] + u.c[2] * u.c[2]);
  D3 s = {u.c[0] / len, u.c[1] / len, u.c[2] / len};
  if (s[1] < 0) s = scale(s, -1);
  const double t = std::clamp(std::abs(u.c[1] / len) / 0.15, 0.0, 1.0);
  const double strength = t * t * (3 - 2 * t);
  const double lit = std::max(n[0] * s[0] + n[1] * s[1] + n[2] * s[2], 0.0);
  return 0.6 + 0.4 * (0.3 + (lit - 0.3) * strength);
}

std::array<uint8_t, 3> MapModel::pixel(int64_t x, int64_t z) const {
  const double hc = h(x, z), hl = h(x - 1, z), hr = h(x + 1, z), hd = h(x, z - 1), hu = h(x, z + 1);
  const Water w = water(x, z);
  const double nrm = std::sqrt(std::clamp((hc - w.reference) / 160, 0.0, 1.0));
  D3 base = scale(material(x, z), 1 + 0.2 * nrm);
  const double len = std::sqrt((hl - hr) * (hl - hr) + 4 + (hd - hu) * (hd - hu));
  base = scale(base, shade({(hl - hr) / len, 2 / len, (hd - hu) / len}));
  const bool under = hc < w.level;
  if (under) {
    const double depth = w.level - hc;
    if (p.fluid_at(at(x, z)) == 1) {
      base = lerp(base, lerp({0.833, 0.353, 0.071}, {0.55, 0.19, 0.03}, std::clamp(depth / 12, 0.0, 1.0)), 0.96);
    } else {
      const double alpha = std::min(1 - std::exp(-0.15 * depth), 0.8);
      base = lerp(base, lerp({0.18, 0.40, 0.62}, {0.06, 0.18, 0.38}, std::clamp(depth / 30, 0.0, 1.0)), alpha);
    }
  }
  const double step = u.b[3];
  if (step > 0 && !under) {
    const double band = std::floor(hc / step);
    for (double n : {hl, hr, hd, hu}) {
      if (std::floor(n / step) != band) {
        base = scale(base, 0.55);
        break;
      }
    }
  }
  std::array<uint8_t, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double v = std::clamp(base[c], 0.0, 1.0);
    const double e = store == MapStore::Unorm ? v
                     : v <= 0.0031308         ? 12.92 * v
                                              : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    out[c] = static_cast<uint8_t>(std::lround(e * 255));
  }
  return out;
}

render::Uniforms map_uniforms(const core::TerrainProject& p, const render::MapFrameRequest& request) {
  render::TerrainRenderer r = render::TerrainRenderer::make(p);
  render::MapFrameRequest colour_map = request;
  colour_map.view = render::kViewColorMap;
  r.begin_frame();
  r.prepare_map(p, colour_map);
  std::lock_guard lock(r.shared->mutex);
  return r.shared->shared.views.at(render::kViewColorMap).uniforms;
}

render::Uniforms map_uniforms(const core::TerrainProject& p, const render::ProjectMapOptions& options) {
  render::MapFrameRequest request;
  request.visibility.liquids = {true, true};
  request.visibility.show_kinds.fill(true);
  request.visibility.show_kinds[core::index_of(core::LayerKind::Annotation)] = options.annotations;
  request.visibility.show_materials = !options.biomes;
  request.visibility.show_biomes = options.biomes;
  request.sun = {0.45f, 0.8f, 0.55f};
  request.contour_step = options.contour_step;
  return map_uniforms(p, request);
}

MapDifference compare_with_model(const MapModel& model, std::span<const uint8_t> pixels, uint32_t channels,
                                 int tolerance) {
  MapDifference d;
  const uint64_t w = model.p.width, depth = model.p.depth;
  if (pixels.size() < w * depth * channels) {
    d.beyond = w * depth;
    d.first = std::to_string(pixels.size()) + " bytes for " + std::to_string(w) + " x " + std::to_string(depth) +
              " cells of " + std::to_string(channels);
    return d;
  }
  for (uint64_t z = 0; z < depth; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint8_t* got = pixels.data() + (z * w + x) * channels;
      const std::array<uint8_t, 3> want = model.pixel(static_cast<int64_t>(x), static_cast<int64_t>(z));
      int cell_worst = 0;
      for (int k = 0; k < 3; ++k) cell_worst = std::max(cell_worst, std::abs(int{got[k]} - int{want[k]}));
      d.worst = std::max(d.worst, cell_worst);
      if (cell_worst <= tolerance) continue;
      if (d.beyond++ == 0) {
        d.first = "cell " + std::to_string(x) + "," + std::to_string(z) + ": " + std::to_string(got[0]) + " " +
                  std::to_string(got[1]) + " " + std::to_string(got[2]) + " against " + std::to_string(want[0]) +
                  " " + std::to_string(want[1]) + " " + std::to_string(want[2]);
      }
    }
  }
  return d;
}

std::shared_ptr<core::TerrainProject> varied_map_project() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(48, 30).value());
  p->name = "Varied";
  p->water_level = 62;
  for (uint64_t z = 0; z < p->depth; ++z) {
    for (uint64_t x = 0; x < p->width; ++x) {
      const uint64_t i = z * p->width + x;
      p->set_height_at(i, static_cast<float>(55 + (x * 2 + z * 3) % 23));
      p->set_surface_at(i, static_cast<uint8_t>((x / 6 + z / 5) % 3));
      if (x >= 40) p->set_tile_water_at(i, 80);
      if (z >= 24 && x < 8) {
        p->set_tile_water_at(i, 74);
        p->set_fluid_at(i, 1);
      }
      if (z < 3 && x < 10) p->set_tile_water_at(i, static_cast<int16_t>(-20000 - 40));
      if ((x + z) % 5 == 0) {
        p->stack_grid_mut(core::LayerKind::Resource)
            .add_layer(static_cast<uint32_t>(i), 1, static_cast<uint8_t>(60 + 4 * x));
      }
    }
  }
  return p;
}

void expect_window_export_matches_model(const core::TerrainProject& p, const render::LayerVisibility& visibility,
                                        std::span<const uint8_t> rgba) {
  render::MapFrameRequest request;
  request.visibility = visibility;
  const auto sun = app::viewport_helpers::sun_direction(1500, 40.0);
  request.sun = {sun[0], sun[1], sun[2]};
  request.contour_step = 10.0f;
  request.object_tint = true;
  const render::Uniforms u = map_uniforms(p, request);
  const MapDifference unconverted = compare_with_model({p, u, MapStore::Unorm}, rgba, 4);
  EXPECT_EQ(unconverted.beyond, 0u) << "worst " << unconverted.worst << ", first " << unconverted.first;
  const MapDifference encoded = compare_with_model({p, u, MapStore::Srgb}, rgba, 4);
  EXPECT_GT(encoded.beyond, 100u) << "the check tells the two stores apart";
}

}  // namespace quarrend::test

// The terrain shader's per-frame uniform block (`Uniforms`, 41,200 bytes): the view's matrices,
// seven vectors of settings, the eight colour tables and the two material mix tables. Every member
// is a vec4, an array of vec4 or a mat4x4, so the C++ layout is the std140 one the shader declares;
// the offsets below are checked at compile time.
//
// Plain data; any thread.
#pragma once

#include <array>
#include <cstddef>

#include "render/math.hpp"
#include "render/terrain/colors.hpp"

namespace quarrend::render {

using Vec4f = std::array<float, 4>;
using MixTable = std::array<Vec4f, 256>;

struct Uniforms {
  math::Mat4 mvp{};  // world to clip
  Vec4f a{};  // world width, world depth, pages across, page size
  Vec4f b{};  // water level, skirt drop, map level of detail, contour step
  Vec4f c{};  // sun direction, object tint on
  Vec4f d{};  // block textures on, wall bottom, water visible, selection highlight
  Vec4f e{};  // camera position, first-person view
  Vec4f f{};  // lava visible, cover tint on, world floor, selection dash phase
  Vec4f g{};  // coarse levels dropped, reserved
  ColorTable palette{}, covers{}, objects{}, biomes{}, resources{}, features{}, combined{}, annotations{};
  MixTable mat_mix{}, mat_cum{};
  math::Mat4 inv_mvp{};

  // The eight colour tables of a project under a visibility.
  void set_colors(const core::ProjectDefinitions& project, const LayerVisibility& visibility);
};

static_assert(offsetof(Uniforms, a) == 64);
static_assert(offsetof(Uniforms, g) == 160);
static_assert(offsetof(Uniforms, palette) == 176);
static_assert(offsetof(Uniforms, covers) == 4272);
static_assert(offsetof(Uniforms, objects) == 8368);
static_assert(offsetof(Uniforms, biomes) == 12464);
static_assert(offsetof(Uniforms, resources) == 16560);
static_assert(offsetof(Uniforms, features) == 20656);
static_assert(offsetof(Uniforms, combined) == 24752);
static_assert(offsetof(Uniforms, annotations) == 28848);
static_assert(offsetof(Uniforms, mat_mix) == 32944);
static_assert(offsetof(Uniforms, mat_cum) == 37040);
static_assert(offsetof(Uniforms, inv_mvp) == 41136);
static_assert(sizeof(Uniforms) == 41200);

}  // namespace quarrend::render

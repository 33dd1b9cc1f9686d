// Pictures laid over the 2D map: their upload into the interface's textures and their drawing as
// a turned, scaled quad. `ImageOverlay` itself (placement and picture) lives with the
// application's state.
//
// Interface thread (textures and painters).
#pragma once

#include <imgui.h>

#include <array>
#include <string_view>

#include "app/views/painter.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::overlay {

// Uploads the picture as the texture `name` (unmultiplied RGBA, linear filtering), first reduced
// with the triangle filter to fit `max_side` in both directions at its own aspect ratio when its
// larger side exceeds it.
[[nodiscard]] Result<render::UiTexture> upload(render::UiTextureStore& store, std::string_view name,
                                               const core::image::Rgba8Image& image, uint32_t max_side);

// The texture over the four corners, white at opacity (0 … 1) premultiplied into every channel.
void paint_quad(Painter& painter, ImTextureID texture, const std::array<ImVec2, 4>& corners, float opacity);

// cos and sin of a rotation, exact at quarter turns (a rotation that is not a number counts as 0).
std::array<float, 2> quarter_exact_cos_sin(float rot);

}  // namespace quarrend::app::overlay

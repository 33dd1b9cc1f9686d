// Icon rasterization with librsvg and cairo.
#include "app/kit/platform/icon.hpp"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/kit/theme/embedded.hpp"

namespace quarrend::app::platform {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

uint32_t pixel_side(double size) {
  // Rounded and clamped to what a pixmap side can hold, and at least one pixel.
  const double rounded = std::round(size);
  if (!(rounded >= 1.0)) return 1;
  return rounded > 4294967295.0 ? 4294967295u : static_cast<uint32_t>(rounded);
}

}  // namespace

std::optional<IconImage> rasterize_icon(std::span<const unsigned char> svg) { return rasterize_svg(svg, 1024.0); }

std::optional<IconImage> rasterize_svg(std::span<const unsigned char> svg, double box, bool enlarge) {
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg_handle_new_from_data(svg.data(), svg.size(), &error));
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || !(width > 0) || !(height > 0)) {
    return std::nullopt;
  }
  const double scale = std::min({box / width, box / height, enlarge ? box / std::min(width, height) : 1.0});
  const uint32_t w = pixel_side(width * scale);
  const uint32_t h = pixel_side(height * scale);
  // Cairo sizes are ints; a larger icon cannot be made.
  if (w > 32767 || h > 32767) return std::nullopt;
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), scale, scale);
  const RsvgRectangle viewport{0, 0, width, height};
  if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_flush(surface.get());

  IconImage icon{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (uint32_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (uint32_t x = 0; x < w; ++x) {
      // Cairo's pixels are premultiplied 0xAARRGGBB words.
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint8_t* out = &icon.rgba[(size_t{y} * w + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
        out[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
      }
      out[3] = static_cast<uint8_t>(a);
    }
  }
  return icon;
}

std::optional<IconImage> builtin_icon() { return rasterize_icon(embedded::app_icon_svg()); }

}  // namespace quarrend::app::platform

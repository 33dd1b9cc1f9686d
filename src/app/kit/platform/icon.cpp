// Icon rasterization with librsvg and cairo. The two are loaded at the first icon (which the window's
// icon asks for on a worker while the window opens) rather than with the program: with the text
// layout and image libraries they bring, they are some fifteen libraries a start would otherwise
// load before its first line of code.
#include "app/kit/platform/icon.hpp"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/kit/theme/embedded.hpp"
#include "core/loaded_library.hpp"

namespace quarrend::app::platform {
namespace {

// The functions the rasterizer calls, from librsvg and the cairo and GLib it is linked with.
struct Svg {
  void (*object_unref)(gpointer);
  void (*error_free)(GError*);
  RsvgHandle* (*handle_new_from_data)(const guint8*, gsize, GError**);
  gboolean (*handle_get_intrinsic_size_in_pixels)(RsvgHandle*, gdouble*, gdouble*);
  gboolean (*handle_render_document)(RsvgHandle*, cairo_t*, const RsvgRectangle*, GError**);
  cairo_surface_t* (*image_surface_create)(cairo_format_t, int, int);
  cairo_status_t (*surface_status)(cairo_surface_t*);
  void (*surface_flush)(cairo_surface_t*);
  void (*surface_destroy)(cairo_surface_t*);
  unsigned char* (*image_surface_get_data)(cairo_surface_t*);
  int (*image_surface_get_stride)(cairo_surface_t*);
  cairo_t* (*create)(cairo_surface_t*);
  void (*scale)(cairo_t*, double, double);
  void (*destroy)(cairo_t*);
};

// The library's soname: its major version is its ABI.
constexpr const char* kSvgLibrary = "librsvg-2.so.2";

// Loaded once, for the rest of the process; none when the library or one of its functions is
// missing, and every icon is then without picture.
const Svg* svg_library() {
  static const std::optional<Svg> loaded = []() -> std::optional<Svg> {
    const Result<void*> opened = core::loaded_library::open(kSvgLibrary);
    if (!opened) return std::nullopt;
    void* library = *opened;
    Svg s{};
    const bool all = core::loaded_library::bind_all(
        library, "g_object_unref", s.object_unref, "g_error_free", s.error_free, "rsvg_handle_new_from_data",
        s.handle_new_from_data, "rsvg_handle_get_intrinsic_size_in_pixels",
        s.handle_get_intrinsic_size_in_pixels, "rsvg_handle_render_document", s.handle_render_document,
        "cairo_image_surface_create", s.image_surface_create, "cairo_surface_status", s.surface_status,
        "cairo_surface_flush", s.surface_flush, "cairo_surface_destroy", s.surface_destroy,
        "cairo_image_surface_get_data", s.image_surface_get_data, "cairo_image_surface_get_stride",
        s.image_surface_get_stride, "cairo_create", s.create, "cairo_scale", s.scale, "cairo_destroy", s.destroy);
    if (!all) return std::nullopt;
    return s;
  }();
  return loaded ? &*loaded : nullptr;
}

// Called only once svg_library() has found the library: rasterize_svg asks it first.
const Svg& rsvg() { return *svg_library(); }

struct GObjectUnref {
  void operator()(void* object) const { rsvg().object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { rsvg().surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { rsvg().destroy(cr); }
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
  if (!svg_library()) return std::nullopt;
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg().handle_new_from_data(svg.data(), svg.size(), &error));
  if (!handle) {
    if (error) rsvg().error_free(error);
    return std::nullopt;
  }
  double width = 0, height = 0;
  if (!rsvg().handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || !(width > 0) || !(height > 0)) {
    return std::nullopt;
  }
  const double scale = std::min({box / width, box / height, enlarge ? box / std::min(width, height) : 1.0});
  const uint32_t w = pixel_side(width * scale);
  const uint32_t h = pixel_side(height * scale);
  // Cairo sizes are ints; a larger icon cannot be made.
  if (w > 32767 || h > 32767) return std::nullopt;
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      rsvg().image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  if (rsvg().surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::unique_ptr<cairo_t, CairoDestroy> cr(rsvg().create(surface.get()));
  rsvg().scale(cr.get(), scale, scale);
  const RsvgRectangle viewport{0, 0, width, height};
  if (!rsvg().handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
    if (error) rsvg().error_free(error);
    return std::nullopt;
  }
  rsvg().surface_flush(surface.get());

  IconImage icon{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  const unsigned char* data = rsvg().image_surface_get_data(surface.get());
  const int stride = rsvg().image_surface_get_stride(surface.get());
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

#include "core/render_options.hpp"

#include <array>

namespace quarrend::core {
namespace {

constexpr std::array<std::string_view, 4> kLod = {"Low", "Medium", "High", "Extreme"};
constexpr std::array<std::string_view, 3> kObject = {"Color", "Billboard", "ColorBillboard"};
constexpr std::array<std::string_view, 3> kCover = {"Color", "Model", "ColorModel"};

template <class E, size_t N>
std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view s) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == s) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view name(LodQuality v) { return kLod[static_cast<size_t>(v)]; }
std::string_view name(ObjectRender v) { return kObject[static_cast<size_t>(v)]; }
std::string_view name(CoverRender v) { return kCover[static_cast<size_t>(v)]; }

std::optional<LodQuality> lod_quality_from_name(std::string_view s) { return find<LodQuality>(kLod, s); }
std::optional<ObjectRender> object_render_from_name(std::string_view s) { return find<ObjectRender>(kObject, s); }
std::optional<CoverRender> cover_render_from_name(std::string_view s) { return find<CoverRender>(kCover, s); }

}  // namespace quarrend::core

/*
 * Converts the option enums to their stored names and back through the rec::UnitEnum tables. A
 * table position doubles as the enum value, so each table must list its names in declaration
 * order.
 */
#include "core/options/render_options.hpp"

namespace quarrend::core {
namespace {

template <class E>
std::string_view name_of(E v) {
  // There is no range check, so v must be a declared enumerator.
  return rec::UnitEnum<E>::names[static_cast<size_t>(v)];
}

template <class E>
std::optional<E> find(std::string_view s) {
  // "Medium" is found at index 1 and becomes LodQuality::Medium; "medium" matches nothing.
  const auto& names = rec::UnitEnum<E>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == s) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view name(LodQuality v) { return name_of(v); }
std::string_view name(ObjectRender v) { return name_of(v); }
std::string_view name(CoverRender v) { return name_of(v); }

std::optional<LodQuality> lod_quality_from_name(std::string_view s) { return find<LodQuality>(s); }
std::optional<ObjectRender> object_render_from_name(std::string_view s) { return find<ObjectRender>(s); }
std::optional<CoverRender> cover_render_from_name(std::string_view s) { return find<CoverRender>(s); }

}  // namespace quarrend::core

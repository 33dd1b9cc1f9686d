/*
 * Names the world generator kinds, finds them by number and converts them to and from JSON.
 * Writing visits the kind held and leaves its form to shared helpers. Reading first reduces a
 * number or a tagged value to a name with optional data, then branches on the name. The index
 * lookup and the JSON name list number the kinds in the same order, so a change to one must be
 * made in the other.
 */
#include "core/worldgen/world_generator.hpp"

#include <array>

namespace quarrend::core::worldgen {

std::string_view WorldGenerator::name() const {
  // Each kind carries its own static name, so a new kind needs a `kVariant` to compile here.
  return std::visit([](const auto& k) { return std::decay_t<decltype(k)>::kVariant.name; }, kind);
}

std::optional<WorldGenerator> WorldGenerator::from_index(uint64_t index) {
  switch (index) {
    case 0: return WorldGenerator{Void{}};
    case 1: return WorldGenerator{Vanilla{}};
    case 2: return WorldGenerator{EndlessOcean{}};
    case 3: return WorldGenerator{Superflat{}};
    case 4: return WorldGenerator{Custom{}};
    default: return std::nullopt;
  }
}

}  // namespace quarrend::core::worldgen

namespace quarrend::core::rec {
namespace {

using core::worldgen::WorldGenerator;

constexpr std::array<std::string_view, 5> kNames = {"void", "vanilla", "endless_ocean", "superflat", "custom"};

// A kind with one field, given as an object ({"height": 64}, other keys ignored) or as an array
// holding just the field's value ([64]).
template <class A>
Result<WorldGenerator> read_with_data(detail::Tagged&& t, const ReadContext& ctx) {
  // These kinds need their field, so a bare name and a null are both refused, with the error
  // placed at the tag.
  if (!t.data || t.data->is_null()) return detail::type_error(ctx, "unit variant", "struct variant", t.pos);
  if (t.data->is_object()) {
    QRN_TRY(A a, detail::read_fields_object<A>(std::move(*t.data), ctx));
    return WorldGenerator{std::move(a)};
  }
  if (t.data->is_array()) {
    const std::string short_text = with_elements(detail::variant_text<A>("struct variant"), 1);
    QRN_TRY(A a, detail::read_fields_array<A>(std::move(*t.data), ctx, short_text));
    return WorldGenerator{std::move(a)};
  }
  return detail::type_error(ctx, *t.data, "struct variant");
}

}  // namespace

void Json<WorldGenerator>::write(json::Writer& w, const WorldGenerator& v) {
  std::visit([&](const auto& k) { detail::write_alternative(w, k); }, v.kind);
}

json::Value Json<WorldGenerator>::to_value(const WorldGenerator& v) {
  return std::visit([](const auto& k) { return detail::alternative_value(k); }, v.kind);
}

Result<WorldGenerator> Json<WorldGenerator>::read(json::Value&& v, const ReadContext& ctx) {
  detail::Tagged t;
  if (v.is_integer()) {
    // Empty for an integer that does not fit, such as a negative one, which then gets the same
    // error as an index of 5 or more.
    const std::optional<uint64_t> index = v.as_u64();
    if (!index || *index >= kNames.size()) {
      return json::read_error(ctx, json::invalid_value_message(json::describe(v), "variant index 0 <= i < 5"),
                              v.pos());
    }
    // A number carries no data. So 2 stands for "endless_ocean", but 3 and 4 name kinds with a
    // field and end in the type error of `read_with_data`.
    t = detail::Tagged{std::string(kNames[*index]), std::nullopt, v.pos()};
  } else {
    QRN_TRY(t, detail::read_tagged(std::move(v), ctx));
  }
  if (t.name == "void" || t.name == "vanilla" || t.name == "endless_ocean") {
    // Data is checked before any of the three is returned, because they have no field to hold it.
    QRN_CHECK(detail::check_unit_data(t, ctx));
    if (t.name == "void") return WorldGenerator{WorldGenerator::Void{}};
    if (t.name == "vanilla") return WorldGenerator{WorldGenerator::Vanilla{}};
    return WorldGenerator{WorldGenerator::EndlessOcean{}};
  }
  if (t.name == "superflat") return read_with_data<WorldGenerator::Superflat>(std::move(t), ctx);
  if (t.name == "custom") return read_with_data<WorldGenerator::Custom>(std::move(t), ctx);
  return detail::unknown_variant(ctx, t, kNames);
}

}  // namespace quarrend::core::rec

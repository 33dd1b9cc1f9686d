// The level generator of an exported world: what Minecraft generates outside the exported area.
// Five kinds in a fixed order (the order is the kind's index): void, vanilla, endless_ocean,
// superflat (with the grass block's height) and custom (with a superflat preset text).
//
// JSON form, externally tagged: a kind without data as its name ("void"), a kind with data as a
// one-key object ({"superflat": {"height": 64}}, {"custom": {"layers": "..."}}). Reading also
// takes a kind without data as a one-key object whose value is null, the kind's index (0 to 4) in
// place of its name, and for superflat and custom an array holding just the field's value; other
// keys inside the inner object are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/codec/record.hpp"
#include "core/codec/record_json.hpp"

namespace quarrend::core::worldgen {

struct WorldGenerator {
  struct Void {
    static constexpr core::rec::VariantInfo kVariant{"WorldGenerator", "void", core::rec::Shape::Unit};
    bool operator==(const Void&) const = default;
  };
  struct Vanilla {
    static constexpr core::rec::VariantInfo kVariant{"WorldGenerator", "vanilla", core::rec::Shape::Unit};
    bool operator==(const Vanilla&) const = default;
  };
  struct EndlessOcean {
    static constexpr core::rec::VariantInfo kVariant{"WorldGenerator", "endless_ocean", core::rec::Shape::Unit};
    bool operator==(const EndlessOcean&) const = default;
  };
  struct Superflat {
    int32_t height = 0;  // y of the grass block
    static constexpr core::rec::VariantInfo kVariant{"WorldGenerator", "superflat", core::rec::Shape::Struct};
    template <class F>
    static void fields(F&& f) {
      f("height", &Superflat::height, core::rec::required);
    }
    bool operator==(const Superflat&) const = default;
  };
  struct Custom {
    std::string layers;  // a whole superflat preset
    static constexpr core::rec::VariantInfo kVariant{"WorldGenerator", "custom", core::rec::Shape::Struct};
    template <class F>
    static void fields(F&& f) {
      f("layers", &Custom::layers, core::rec::required);
    }
    bool operator==(const Custom&) const = default;
  };
  using Kind = std::variant<Void, Vanilla, EndlessOcean, Superflat, Custom>;

  Kind kind;

  // The kind's name as stored: "void", "vanilla", "endless_ocean", "superflat", "custom".
  std::string_view name() const;
  size_t index() const { return kind.index(); }
  // The kind with that index (0 to 4) and default data; none past 4.
  static std::optional<WorldGenerator> from_index(uint64_t index);

  bool operator==(const WorldGenerator&) const = default;
};

}  // namespace quarrend::core::worldgen

namespace quarrend::core::rec {

// The JSON form above. Reading errors use the shared reader messages; an index of 5 or more is
// "invalid value: integer `5`, expected variant index 0 <= i < 5".
template <>
struct Json<core::worldgen::WorldGenerator> {
  static void write(json::Writer& w, const core::worldgen::WorldGenerator& v);
  static json::Value to_value(const core::worldgen::WorldGenerator& v);
  static Result<core::worldgen::WorldGenerator> read(json::Value&& v, const ReadContext& ctx);
};

}  // namespace quarrend::core::rec

// The level generator of an exported world: what Minecraft generates outside the exported area.
// Five kinds in a fixed order (the order is the kind's index): void, vanilla, endless_ocean,
// superflat (with the grass block's height) and custom (with a superflat preset text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarrend::io::anvil {

struct WorldGenerator {
  struct Void {
    bool operator==(const Void&) const = default;
  };
  struct Vanilla {
    bool operator==(const Vanilla&) const = default;
  };
  struct EndlessOcean {
    bool operator==(const EndlessOcean&) const = default;
  };
  struct Superflat {
    int32_t height = 0;  // y of the grass block
    bool operator==(const Superflat&) const = default;
  };
  struct Custom {
    std::string layers;  // a whole superflat preset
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

}  // namespace quarrend::io::anvil

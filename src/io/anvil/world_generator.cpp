/*
 * Maps between a generator's variant index and its name or a default-built value; the name table
 * and the switch both repeat the order of Kind's alternatives, so all three must change together.
 */
#include "io/anvil/world_generator.hpp"

namespace quarrend::io::anvil {

std::string_view WorldGenerator::name() const {
  static constexpr std::string_view kNames[] = {"void", "vanilla", "endless_ocean", "superflat", "custom"};
  return kNames[kind.index()];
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

}  // namespace quarrend::io::anvil

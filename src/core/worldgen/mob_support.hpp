// The ground blocks animals may stand on, which the world configuration puts into the export
// palette when the animal pass is on, so that the pass finds them in the frozen palette index.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quarrend::core::worldgen {

// Every block some species can spawn on, in a fixed order.
extern const std::array<std::string_view, 20> kMobSupportBlocks;

// kMobSupportBlocks as owned names.
std::vector<std::string> mob_support_palette_names();

}  // namespace quarrend::core::worldgen

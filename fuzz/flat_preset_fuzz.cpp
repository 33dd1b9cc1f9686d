// Feeds arbitrary text to the superflat preset parser, which reads what users type for a custom
// generator: it must never crash, every text it returns must lie inside the input (the default
// biome aside), and counts must be positive.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/anvil/level_dat.hpp"

namespace {

bool inside(std::string_view part, std::string_view whole) {
  if (part.empty()) return true;
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = quarrend::io::anvil::parse_flat_preset(text);
  if (!parsed) return 0;
  if (parsed->biome != "minecraft:plains" && !inside(parsed->biome, text)) std::abort();
  for (const auto& layer : parsed->layers) {
    if (!inside(layer.block, text) || layer.count <= 0) std::abort();
  }
  return 0;
}

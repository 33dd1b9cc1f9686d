#include "core/worldgen/block_tables.hpp"

#include <algorithm>
#include <tuple>

#include "core/numeric.hpp"
#include "core/schematic/schematic.hpp"
#include "core/worldgen/block_state.hpp"
#include "core/text/trim.hpp"

namespace quarrend::core::worldgen {
namespace {

using core::BlockMix;

// A weight's share: negative and NaN weights count as 0.
float positive(float w) { return w > 0.0f ? w : 0.0f; }

float norm_of(const std::vector<BlockMix>& blocks) {
  float sum = 0.0f;
  for (const BlockMix& b : blocks) sum += positive(b.weight);
  return sum > 0.0f ? sum : 1.0f;
}

uint16_t lookup(const PaletteIndex& index, std::string_view name) {
  const auto it = index.find(name);
  return it == index.end() ? kStoneId : it->second;
}

}  // namespace

Result<MixTable<MixBlock>> build_material_mix(Palette& palette, const core::Material& material) {
  const float norm = norm_of(material.blocks);
  float running = 0.0f;
  MixTable<MixBlock> table;
  table.reserve(material.blocks.size());
  for (const BlockMix& mix : material.blocks) {
    const std::string base = apply_height_props(apply_fixed(mix), height_props(mix.properties), false, 0.0f);
    std::vector<core::BlockProperty> random = random_props(mix.properties);
    running += positive(mix.weight) / norm;
    if (random.empty()) {
      QRN_TRY(const uint16_t id, palette.intern(base));
      table.emplace_back(std::piecewise_construct, std::forward_as_tuple(MixBlock::Fixed{id}),
                         std::forward_as_tuple(running));
      continue;
    }
    QRN_TRY(const std::vector<std::string> variants, enumerate_variants(base, random));
    for (const std::string& v : variants) QRN_CHECK(palette.intern(v));
    table.emplace_back(std::piecewise_construct,
                       std::forward_as_tuple(MixBlock::Random{base, std::move(random)}), std::forward_as_tuple(running));
  }
  return table;
}

Result<MixTable<CoverBlock>> build_cover_mix(Palette& palette, WaterloggedMap& waterlogged,
                                             const core::GroundCover& cover) {
  const std::string_view key = core::trim_ascii(cover.smooth_prop);
  const int steps = std::max<int>(cover.smooth_steps, 1);
  const bool smooths = cover.smooth && !key.empty();
  const float norm = norm_of(cover.blocks);
  float running = 0.0f;
  MixTable<CoverBlock> table;
  table.reserve(cover.blocks.size());
  for (const BlockMix& mix : cover.blocks) {
    CoverBlock entry{apply_fixed(mix), random_props(mix.properties), height_props(mix.properties), std::nullopt};
    std::vector<core::BlockProperty> varying = entry.random_props;
    varying.insert(varying.end(), entry.height_props.begin(), entry.height_props.end());
    QRN_TRY(const std::vector<std::string> variants, enumerate_variants(entry.name, varying));
    for (const std::string& v : variants) {
      QRN_CHECK(intern_wl(palette, waterlogged, v));
      if (smooths) {
        for (int k = 1; k <= steps; ++k) {
          QRN_CHECK(intern_wl(palette, waterlogged, set_property(v, key, std::to_string(k))));
        }
      }
      if (cover.tall) {
        QRN_CHECK(intern_wl(palette, waterlogged, set_property(v, "half", "lower")));
        QRN_CHECK(intern_wl(palette, waterlogged, set_property(v, "half", "upper")));
      }
    }
    running += positive(mix.weight) / norm;
    table.emplace_back(std::move(entry), running);
  }
  return table;
}

Result<SmoothStacks> build_material_smooth(Palette& palette, WaterloggedMap& waterlogged,
                                           const core::Material& material) {
  const std::string_view key = core::trim_ascii(material.smooth_prop);
  if (!material.smooth || key.empty()) return SmoothStacks{};
  const int steps = std::max<int>(material.smooth_steps, 1);
  SmoothStacks stacks;
  stacks.reserve(material.blocks.size());
  for (size_t i = 0; i < material.blocks.size(); ++i) {
    std::string_view source = material.blocks[i].block;
    if (i < material.smooth_blocks.size() && !core::trim_ascii(material.smooth_blocks[i]).empty()) {
      source = core::trim_ascii(material.smooth_blocks[i]);
    }
    if (core::schematic::is_air_name(source)) {
      stacks.emplace_back(std::nullopt);
      continue;
    }
    std::vector<uint16_t> ids;
    ids.reserve(static_cast<size_t>(steps));
    for (int k = 1; k <= steps; ++k) {
      QRN_TRY(const uint16_t id, intern_wl(palette, waterlogged, set_property(source, key, std::to_string(k))));
      ids.push_back(id);
    }
    stacks.emplace_back(std::move(ids));
  }
  return stacks;
}

BandTable band_table(const std::vector<BlockMix>& blocks) {
  BandTable t;
  uint32_t sum = 0;
  t.widths.reserve(blocks.size());
  for (const BlockMix& b : blocks) {
    const int32_t w = std::max(core::round_saturating<int32_t>(b.weight), 0);
    t.widths.push_back(w);
    sum += static_cast<uint32_t>(w);
  }
  t.sum = static_cast<int32_t>(sum);
  return t;
}

void fill_fixed_covers(const PaletteIndex& index, const std::vector<core::GroundCover>& covers,
                       std::vector<MixTable<CoverBlock>>& tables) {
  const size_t n = std::min(covers.size(), tables.size());
  for (size_t i = 0; i < n; ++i) {
    const core::GroundCover& cover = covers[i];
    const std::string_view key = core::trim_ascii(cover.smooth_prop);
    const int steps = std::max<int>(cover.smooth_steps, 1);
    for (auto& [entry, cumulative] : tables[i]) {
      (void)cumulative;
      if (!entry.random_props.empty() || !entry.height_props.empty()) continue;
      FixedCover f;
      if (cover.smooth && !key.empty()) {
        for (int k = 1; k <= steps; ++k) {
          f.smooth_stack.push_back(lookup(index, set_property(entry.name, key, std::to_string(k))));
        }
      }
      f.block = lookup(index, entry.name);
      f.is_air = core::schematic::is_air_name(entry.name);
      f.lower = lookup(index, set_property(entry.name, "half", "lower"));
      f.upper = lookup(index, set_property(entry.name, "half", "upper"));
      entry.fixed = std::move(f);
    }
  }
}

}  // namespace quarrend::core::worldgen

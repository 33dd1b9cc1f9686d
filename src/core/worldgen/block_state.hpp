// Block-state names as text ("minecraft:oak_log[axis=y]"): setting one property, applying the
// fixed properties of a mix entry, picking random and height-driven property values per cell, and
// listing every state a property list can produce. Two names are the same state only when their
// texts are equal, so the order of the bracketed items matters.
//
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/layers/block.hpp"
#include "core/result.hpp"

namespace quarrend::core::worldgen {

// The most states one property list may expand to: no export palette holds more distinct names.
inline constexpr uint64_t kMaxVariants = 65536;

// `state` with `key` set to `value`: the bracketed items are trimmed, empty ones and an earlier
// item of the same key dropped, and the new item appended last. A "[" without a later "]" counts
// as no bracketed part ("a[b" gives "a[b[k=v]").
std::string set_property(std::string_view state, std::string_view key, std::string_view value);

// The mix entry's block name, as stored, with every fixed property applied in list order.
std::string apply_fixed(const core::BlockMix& mix);

// Copies of the height-driven properties (Number with `height` set), names trimmed, in order.
std::vector<core::BlockProperty> height_props(const std::vector<core::BlockProperty>& props);
// Copies of the random properties (Boolean or Number with `random` set and `height` clear), names
// trimmed, in order.
std::vector<core::BlockProperty> random_props(const std::vector<core::BlockProperty>& props);

// `state` with each height-driven property set from the cell's height fraction: the values
// min..max spread evenly over 0..1 (1 gives the largest); without a fraction the largest value.
std::string apply_height_props(std::string state, const std::vector<core::BlockProperty>& height,
                               bool has_fraction, float fraction);

// `state` with one value chosen for each random property from the seeds (a cell's x and z): the
// same arguments always give the same text. String properties are skipped but still count for
// the position that salts the choice.
std::string resolve_random(std::string state, const std::vector<core::BlockProperty>& random, uint32_t a,
                           uint32_t b);

// Every state the properties can produce from `base`: one per combination of the Boolean
// ("false", "true") and Number (min..max ascending) values, earlier properties varying slowest.
// String properties add nothing. Fails without building anything when the combinations exceed
// kMaxVariants, which no palette could hold.
[[nodiscard]] Result<std::vector<std::string>> enumerate_variants(std::string_view base,
                                                                  const std::vector<core::BlockProperty>& props);

}  // namespace quarrend::core::worldgen

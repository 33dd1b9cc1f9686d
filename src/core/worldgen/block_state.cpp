#include "core/worldgen/block_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "core/numeric.hpp"
#include "core/text/trim.hpp"

namespace quarrend::core::worldgen {
namespace {

using core::BlockProperty;
using core::PropType;

bool has_name(const BlockProperty& p) { return !core::trim_ascii(p.name).empty(); }

bool is_height(const BlockProperty& p) { return has_name(p) && p.height && p.kind == PropType::Number; }

bool is_random(const BlockProperty& p) {
  return has_name(p) && p.random && !p.height && (p.kind == PropType::Boolean || p.kind == PropType::Number);
}

bool is_fixed(const BlockProperty& p) { return has_name(p) && !is_height(p) && !is_random(p); }

// A signed 64-bit decimal with an optional sign; none on anything else or on overflow.
std::optional<int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate the magnitude as unsigned so that the lowest value parses too.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (v > (limit - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(v);
  return static_cast<int64_t>(~v + 1);  // two's complement negation, exact for 2^63
}

struct Range {
  int64_t lo;
  int64_t hi;
  uint64_t span;  // hi - lo, exact even across the whole signed range
};

Range range_of(const BlockProperty& p) {
  const int64_t lo = std::min(p.min, p.max);
  const int64_t hi = std::max(p.min, p.max);
  return {lo, hi, static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo)};
}

// lo + floor(count × t) capped at hi, where count = span + 1 (at least 1) and t lies in [0, 1].
// The product is taken in 32-bit floats, as the values are spread.
int64_t spread(const Range& r, float t) {
  const float count = static_cast<float>(r.span) + 1.0f;
  const auto k = core::saturating_cast<int64_t>(std::floor(count * t));
  if (k <= 0) return r.lo;
  if (static_cast<uint64_t>(k) >= r.span) return r.hi;
  return static_cast<int64_t>(static_cast<uint64_t>(r.lo) + static_cast<uint64_t>(k));
}

}  // namespace

std::string set_property(std::string_view state, std::string_view key, std::string_view value) {
  std::string item;
  item.reserve(key.size() + 1 + value.size());
  item.append(key).append("=").append(value);

  const size_t open = state.find('[');
  const size_t close = state.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::string(state) + "[" + item + "]";
  }
  std::string out(state.substr(0, open));
  out += '[';
  bool first = true;
  std::string_view inner = state.substr(open + 1, close - open - 1);
  while (true) {
    const size_t comma = inner.find(',');
    const std::string_view piece = core::trim_ascii(inner.substr(0, comma));
    const bool same_key = piece.size() > key.size() && piece.substr(0, key.size()) == key && piece[key.size()] == '=';
    if (!piece.empty() && !same_key) {
      if (!first) out += ',';
      out.append(piece);
      first = false;
    }
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  if (!first) out += ',';
  out += item;
  out += ']';
  return out;
}

std::string apply_fixed(const core::BlockMix& mix) {
  std::string state = mix.block;
  for (const BlockProperty& p : mix.properties) {
    if (!is_fixed(p)) continue;
    const std::string_view key = core::trim_ascii(p.name);
    const std::string_view raw = core::trim_ascii(p.value);
    switch (p.kind) {
      case PropType::Boolean:
        state = set_property(state, key, raw == "true" ? "true" : "false");
        break;
      case PropType::String:
        if (!raw.empty()) state = set_property(state, key, raw);
        break;
      case PropType::Number:
        state = set_property(state, key, std::to_string(parse_i64(raw).value_or(0)));
        break;
    }
  }
  return state;
}

std::vector<BlockProperty> height_props(const std::vector<BlockProperty>& props) {
  std::vector<BlockProperty> out;
  for (const BlockProperty& p : props) {
    if (!is_height(p)) continue;
    out.push_back(p);
    out.back().name = std::string(core::trim_ascii(p.name));
  }
  return out;
}

std::vector<BlockProperty> random_props(const std::vector<BlockProperty>& props) {
  std::vector<BlockProperty> out;
  for (const BlockProperty& p : props) {
    if (!is_random(p)) continue;
    out.push_back(p);
    out.back().name = std::string(core::trim_ascii(p.name));
  }
  return out;
}

std::string apply_height_props(std::string state, const std::vector<BlockProperty>& height, bool has_fraction,
                               float fraction) {
  for (const BlockProperty& p : height) {
    const Range r = range_of(p);
    int64_t v = r.hi;
    if (has_fraction) {
      // NaN clamps to NaN; spread() turns it into k = 0.
      v = spread(r, std::clamp(fraction, 0.0f, 1.0f));
    }
    state = set_property(state, p.name, std::to_string(v));
  }
  return state;
}

std::string resolve_random(std::string state, const std::vector<BlockProperty>& random, uint32_t a, uint32_t b) {
  const uint32_t a2 = a ^ 0x6A09E667u;
  const uint32_t b2 = b ^ 0xBB67AE85u;
  for (size_t i = 0; i < random.size(); ++i) {
    const BlockProperty& p = random[i];
    const uint32_t w = 0x9E3779B1u * static_cast<uint32_t>(i + 1);
    uint32_t h = ((w ^ a2) * 0x9E3779B1u) ^ ((std::rotl(w, 13) ^ b2) * 0x85EBCA6Bu);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    const float u = static_cast<float>((h >> 8) ^ (h >> 23)) * 0x1p-24f;
    switch (p.kind) {
      case PropType::Boolean:
        state = set_property(state, p.name, u < 0.5f ? "false" : "true");
        break;
      case PropType::Number:
        state = set_property(state, p.name, std::to_string(spread(range_of(p), u)));
        break;
      case PropType::String:
        break;
    }
  }
  return state;
}

Result<std::vector<std::string>> enumerate_variants(std::string_view base, const std::vector<BlockProperty>& props) {
  // Count first, so that a huge range is refused before anything is built.
  uint64_t total = 1;
  for (const BlockProperty& p : props) {
    uint64_t values = 1;
    if (p.kind == PropType::Boolean) values = 2;
    if (p.kind == PropType::Number) {
      const uint64_t span = range_of(p).span;
      values = span >= kMaxVariants ? kMaxVariants + 1 : span + 1;
    }
    total = std::min(total * values, kMaxVariants + 1);  // both factors are at most 2^16 + 1
  }
  if (total > kMaxVariants) {
    return Error::invalid_data("block " + std::string(base) + ": its random and height properties give more than " +
                               std::to_string(kMaxVariants) + " block states");
  }

  std::vector<std::string> current{std::string(base)};
  for (const BlockProperty& p : props) {
    if (p.kind == PropType::String) continue;
    std::vector<std::string> values;
    if (p.kind == PropType::Boolean) {
      values = {"false", "true"};
    } else {
      const Range r = range_of(p);
      for (uint64_t k = 0; k <= r.span; ++k) {
        values.push_back(std::to_string(static_cast<int64_t>(static_cast<uint64_t>(r.lo) + k)));
      }
    }
    std::vector<std::string> next;
    next.reserve(current.size() * values.size());
    for (const std::string& entry : current) {
      for (const std::string& v : values) next.push_back(set_property(entry, p.name, v));
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace quarrend::core::worldgen

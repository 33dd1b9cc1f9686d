#include "core/worldgen/block_names.hpp"

#include <array>
#include <optional>

namespace quarrend::core::worldgen {
namespace {

// One block and its name in each family (empty: the family does not have it).
struct NameRow {
  std::array<std::string_view, TargetVersion::kCount> names;
};

// 1.20.3 renamed the short grass plant; the eyeblossoms came in 1.21.4.
constexpr std::array<NameRow, 3> kRows = {{
    {{"minecraft:grass", "minecraft:short_grass", "minecraft:short_grass"}},
    {{"", "", "minecraft:open_eyeblossom"}},
    {{"", "", "minecraft:closed_eyeblossom"}},
}};

constexpr std::string_view kNamespace = "minecraft:";

struct Split {
  std::string base;  // namespaced
  std::string_view rest;  // from the first "[" on, or empty
};

Split split(std::string_view state) {
  const size_t open = state.find('[');
  std::string_view base = state.substr(0, open);
  const std::string_view rest = open == std::string_view::npos ? std::string_view{} : state.substr(open);
  if (base.find(':') == std::string_view::npos) return {std::string(kNamespace) + std::string(base), rest};
  return {std::string(base), rest};
}

// The row naming this block in any family.
std::optional<NameRow> row_of(std::string_view base) {
  for (const NameRow& row : kRows) {
    for (std::string_view n : row.names) {
      if (!n.empty() && n == base) return row;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string name_for_target(std::string_view state, TargetVersion target) {
  const Split s = split(state);
  const std::optional<NameRow> row = row_of(s.base);
  if (!row) return std::string(state);
  const std::string_view name = row->names[target.index()];
  if (name.empty()) return "minecraft:air";
  if (name == s.base) return std::string(state);
  return std::string(name) + std::string(s.rest);
}

bool exists_in_target(std::string_view state, TargetVersion target) {
  const Split s = split(state);
  const std::optional<NameRow> row = row_of(s.base);
  return !row || row->names[target.index()] == s.base;
}

}  // namespace quarrend::core::worldgen

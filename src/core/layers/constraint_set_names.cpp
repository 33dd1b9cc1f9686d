/*
 * Sorts map keys for display by pairing each name with its lower-case form, so the conversion runs
 * once per name and not in every comparison.
 */
#include "core/layers/constraint_set_names.hpp"

#include <algorithm>
#include <utility>

#include "core/text/case.hpp"

namespace quarrend::core {

std::vector<std::string> sorted_constraint_set_names(
    const std::unordered_map<std::string, brush::ConstraintPreset>* sets) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (lower-case form, name)
  if (sets) {
    keyed.reserve(sets->size());
    for (const auto& [name, preset] : *sets) keyed.emplace_back(to_lower_unicode(name), name);
  }
  // Pairs compare the second member on a tie, so "Hill" comes before "hill" whatever order the map
  // yields them in.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [lower, name] : keyed) names.push_back(std::move(name));
  return names;
}

}  // namespace quarrend::core

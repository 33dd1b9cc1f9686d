#include "support/project_compare.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "core/schematic/schematic.hpp"

namespace quarrend::test {
namespace {

// Declared together so that each definition finds the most special comparison.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b, Compare how);
bool same(const core::SchematicEntry& a, const core::SchematicEntry& b, Compare how);
bool same(const core::ObjectLayer& a, const core::ObjectLayer& b, Compare how);
template <class T>
bool same(const T& a, const T& b, Compare how);

bool same(const core::SchematicEntry& a, const core::SchematicEntry& b, Compare how) {
  if (a.name != b.name || a.weight != b.weight || a.trunk_variation != b.trunk_variation) return false;
  if (how == Compare::Everything && a.source_path != b.source_path) return false;
  if (!a.schematic || !b.schematic) return !a.schematic && !b.schematic;
  return *a.schematic == *b.schematic;
}

// Object layers hold schematic entries: compared field by field through the record's own table.
bool same(const core::ObjectLayer& a, const core::ObjectLayer& b, Compare how) {
  bool equal = true;
  core::ObjectLayer::fields([&](std::string_view, auto member, core::rec::Presence) {
    equal = equal && same(a.*member, b.*member, how);
  });
  return equal;
}

template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b, Compare how) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i], how)) return false;
  }
  return true;
}

template <class T>
bool same(const T& a, const T& b, Compare) {
  return a == b;
}

// ---- changing one value ----

// Each returns whether it could change the value: types of their own form (no record, list or
// number) are left alone, and a record then changes its next field.
template <class T>
bool change(T& value);

template <class T>
bool change_a_field(T& record) {
  bool done = false;
  T::fields([&](std::string_view, auto member, core::rec::Presence) {
    if (!done) done = change(record.*member);
  });
  return done;
}

template <class T>
bool change(T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    value = !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    value = static_cast<T>(value + 1);
  } else if constexpr (std::is_same_v<T, std::string>) {
    value += "x";
  } else if constexpr (core::rec::IsOptional<T>::value) {
    if (value) {
      value.reset();
    } else {
      value.emplace();
    }
  } else if constexpr (requires { value.push_back(typename T::value_type{}); }) {
    value.push_back(typename T::value_type{});
  } else if constexpr (requires { value[0]; std::tuple_size<T>::value; }) {
    return change(value[0]);
  } else if constexpr (core::rec::Record<T>) {
    return change_a_field(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> differing_definitions(const core::ProjectDefinitions& a, const core::ProjectDefinitions& b,
                                               Compare how) {
  std::vector<std::string> keys;
  core::ProjectDefinitions::definitions(
      [&](std::string_view key, auto member, core::rec::Presence, core::Stored stored) {
        if (how == Compare::AsStored && stored == core::Stored::Nowhere) return;
        if (!same(a.*member, b.*member, how)) keys.emplace_back(key);
      });
  return keys;
}

void expect_same_project(const core::TerrainProject& a, const core::TerrainProject& b) {
  EXPECT_THAT(differing_definitions(a, b, Compare::AsStored), ::testing::IsEmpty());
  ASSERT_TRUE(a.planes.dense() && b.planes.dense());
  EXPECT_TRUE(*a.planes.dense() == *b.planes.dense());
  for (size_t k = 0; k < core::kLayerKindCount; ++k) {
    EXPECT_EQ(a.stacks[k].entries(), b.stacks[k].entries()) << "kind " << k;
    for (const core::GridCell& c : a.stacks[k].iter()) {
      const core::StackSpan other = b.stacks[k].get(c.cell);
      ASSERT_TRUE(std::equal(c.stack.begin(), c.stack.end(), other.begin(), other.end())) << k << " " << c.cell;
    }
  }
}

bool change_definition(core::ProjectDefinitions& definitions, std::string_view key) {
  bool found = false;
  core::ProjectDefinitions::definitions([&](std::string_view k, auto member, core::rec::Presence, core::Stored) {
    if (k == key) found = change(definitions.*member);
  });
  return found;
}

std::vector<std::string> definition_keys() {
  std::vector<std::string> keys;
  core::ProjectDefinitions::definitions(
      [&](std::string_view key, auto, core::rec::Presence, core::Stored) { keys.emplace_back(key); });
  return keys;
}

std::vector<std::string> stored_definition_keys() {
  std::vector<std::string> keys;
  core::ProjectDefinitions::fields([&](std::string_view key, auto, core::rec::Presence) { keys.emplace_back(key); });
  return keys;
}

}  // namespace quarrend::test

// Comparing projects definition by definition, walking the project's field table
// (core/project/project_definitions.hpp), so that a definition added to the table is compared
// without an edit here; and changing one definition by its key, for tests that prove as much.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/project/project_definitions.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::test {

enum class Compare {
  AsStored,    // what a project file keeps: stored definitions; schematic entries without source path
  Everything,  // every definition as the project holds it
};

// The keys of the definitions that differ between a and b, in table order. Schematic entries are
// compared with their loaded block volumes (by value).
std::vector<std::string> differing_definitions(const core::ProjectDefinitions& a, const core::ProjectDefinitions& b,
                                               Compare how);

// Everything a project file stores compared: the stored definitions, then the dense planes and the
// layer stacks cell by cell. Both projects must be dense.
void expect_same_project(const core::TerrainProject& a, const core::TerrainProject& b);

// Gives the definition with this key another value (a number raised by one, a text, list or graph
// grown by one default entry, an optional filled or emptied, the first element of a fixed array or
// the first field of a record that can be changed). False for a key the table does not hold or a
// value of a form of its own that it cannot change.
bool change_definition(core::ProjectDefinitions& definitions, std::string_view key);

// The keys of the table, in its order, and those of them the meta record stores.
std::vector<std::string> definition_keys();
std::vector<std::string> stored_definition_keys();

}  // namespace quarrend::test

// The named tool-constraint sets as the Tool constraints tab handles them: the shared map the
// folder scan builds, the names in display order, and the tab's actions on them (load a set,
// start afresh, reload the folder, save the current rows under a name). The two bars that offer
// these actions are drawn by `constraint_sets_bar` and `constraint_save_bar`.
//
// Every status text goes through `AppContext::set_status`, so it reaches the log too. A reload or
// a save swaps in a complete new map, so whoever holds the old one (the node graph's inputs) keeps
// reading it unchanged. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels/constraints_panel/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "io/project_file/constraint_sets.hpp"

namespace quarrend::app {
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::app::constraints_panel {

// The file a set of that name is saved to; none for a name without a usable stem or without a
// data folder.
std::optional<std::filesystem::path> constraint_set_path(std::string_view name);

// Every readable set of the data folder's "constraints" folder, as a new shared map; empty when
// the folder cannot be read. Never fails.
core::ConstraintPresetsSlot load_constraint_presets();

// The names in display order: by full Unicode lower-case form compared byte for byte, names of
// equal forms by their own bytes.
std::vector<std::string> sorted_set_names(const core::ConstraintPresetsSlot& sets);

// Makes the named set the tab's content (logic, a copy of its rows, its name; the near-layer
// masks dropped) and says so; a name not in the map changes nothing but the status line.
void load_constraint_set(AppContext& ctx, ConstraintsState& tools, ConstraintSetsState& sets, std::string_view name);

// "New set": no rows, AND, no name, name field closed, near-layer masks dropped. No file is touched.
void new_constraint_set(ConstraintsState& tools, ConstraintSetsState& sets);

// Scans the folder again into a new map, raises the revision and has the node graph's inputs
// refreshed. Rows, logic and name stay.
void reload_constraint_sets(AppContext& ctx, ConstraintSetsState& sets);

// Save is offered while the name, trimmed of white space, is not empty.
bool can_save_constraint_set(const ConstraintSetsState& sets);

// Saves the current rows and logic under the trimmed name. A name without a usable stem writes
// and says nothing. A failed write keeps the file it would have replaced, says
// "constraints.set_write_failed" and leaves the name field open; a good one rescans the folder,
// raises the revision, refreshes the graph's inputs and closes the field.
void save_constraint_set(AppContext& ctx, const ConstraintsState& tools, ConstraintSetsState& sets,
                         const io::constraint_sets::WriteFile& write = {});

// Creates the "constraints" folder (failures ignored) and opens it in the desktop's file manager;
// nothing without a data folder.
void open_constraints_folder(AppContext& ctx);

}  // namespace quarrend::app::constraints_panel

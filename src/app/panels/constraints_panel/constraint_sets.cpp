#include "app/panels/constraints_panel/constraint_sets.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/map_tools/tools/constraints_state.hpp"
#include "core/layers/constraint_set_names.hpp"
#include "core/text/case.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app::constraints_panel {
namespace {

namespace fs = std::filesystem;

void sets_replaced(AppContext& ctx, ConstraintSetsState& sets) {
  ctx.constraint_presets = load_constraint_presets();
  ++sets.constraints_revision;
  ctx.node_inputs_changed = true;
}

}  // namespace

std::optional<fs::path> constraint_set_path(std::string_view name) { return io::constraint_sets::set_path(name); }

core::ConstraintPresetsSlot load_constraint_presets() {
  const std::optional<fs::path> dir = io::constraint_sets::sets_dir();
  io::constraint_sets::SetMap sets = dir ? io::constraint_sets::scan_sets(*dir) : io::constraint_sets::SetMap{};
  return std::make_shared<const io::constraint_sets::SetMap>(std::move(sets));
}

std::vector<std::string> sorted_set_names(const core::ConstraintPresetsSlot& sets) {
  return core::sorted_constraint_set_names(sets.get());
}

void load_constraint_set(AppContext& ctx, ConstraintsState& tools, ConstraintSetsState& sets, std::string_view name) {
  const std::string key(name);
  const core::brush::ConstraintPreset* found = nullptr;
  if (ctx.constraint_presets) {
    if (auto it = ctx.constraint_presets->find(key); it != ctx.constraint_presets->end()) found = &it->second;
  }
  if (found == nullptr) {
    ctx.set_status(ctx.locale.getf("constraints.set_failed", {name}));
    return;
  }
  tools.tool_constraints = *found;
  tools.mask_cache.clear();
  sets.constraint_set_name = key;
  ctx.set_status(ctx.locale.getf("constraints.set_loaded", {name}));
}

void new_constraint_set(ConstraintsState& tools, ConstraintSetsState& sets) {
  tools.tool_constraints = core::brush::ConstraintPreset{};
  tools.mask_cache.clear();
  sets.constraint_set_name.clear();
  sets.constraint_naming = false;
}

void reload_constraint_sets(AppContext& ctx, ConstraintSetsState& sets) { sets_replaced(ctx, sets); }

bool can_save_constraint_set(const ConstraintSetsState& sets) {
  return !core::trim_unicode_space(sets.constraint_set_name).empty();
}

void save_constraint_set(AppContext& ctx, const ConstraintsState& tools, ConstraintSetsState& sets,
                         const io::constraint_sets::WriteFile& write) {
  const std::string name(core::trim_unicode_space(sets.constraint_set_name));
  const std::optional<fs::path> path = constraint_set_path(name);
  if (!path) return;
  if (Status written = io::constraint_sets::write_set(*path, tools.tool_constraints, write); !written) {
    ctx.set_status(std::string(ctx.locale.get("constraints.set_write_failed")));
    return;
  }
  sets_replaced(ctx, sets);
  sets.constraint_naming = false;
  ctx.set_status(ctx.locale.getf("constraints.set_saved", {name}));
}

void open_constraints_folder(AppContext& ctx) {
  const std::optional<fs::path> dir = io::constraint_sets::sets_dir();
  if (!dir) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ctx.services) (void)ctx.services->open_with_desktop(dir->string());
}

}  // namespace quarrend::app::constraints_panel

// The project tools and the map-reading tools of the agent interface: describing, creating,
// opening, saving, changing and resizing the project, importing another project's layers, sampling
// cells, counting how the map is used (on a worker, as the agent's reading job) and rendering
// previews. UI thread only, but for the count's worker.
//
// Sections: argument readers · project_info · project_new · project_open · project_save ·
// project_set · project_resize · import_project_layers · sample_cells · stats · render_preview ·
// the rows.
#include "app/map_tools/tools/state.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/agent/door/door.hpp"
#include "app/kit/shell/project_files.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/codec/record_json.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/numeric.hpp"
#include "core/objects/project_scatter.hpp"
#include "core/objects/usage.hpp"
#include "core/platform/file.hpp"
#include "core/platform/log.hpp"
#include "core/platform/thread_start.hpp"
#include "core/project/generated_project.hpp"
#include "core/project/layer_management.hpp"
#include "core/project/map_transforms.hpp"
#include "core/project/paging.hpp"
#include "core/project/water_level.hpp"
#include "io/image/png.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_layers.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"
#include "render/render_state.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/project_map.hpp"
#include "render/terrain/project_region.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;

// The sea of a generated map without a "sea_level".
constexpr int64_t kGeneratedSea = 62;
constexpr std::string_view kBoundsError = "max_height must be greater than min_height.";

// ---- argument readers -----------------------------------------------------------------------------

using args::arg;
using args::int_arg;
using args::path_arg;
using args::string_arg;

// A value clamped into bounds the project or another key sets, the change noted.
int64_t within(const Value& args, std::string_view key, int64_t v, int64_t lo, int64_t hi) {
  const int64_t out = std::clamp(v, lo, hi);
  if (out != v) {
    args::note(args, key, std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi) + "; " +
                              std::to_string(out) + " used");
  }
  return out;
}

McpReply error(std::string text) { return McpReply(std::move(text)); }

// Whether the window's save is writing the project. When it ends it marks the project in place as
// saved to its file, so a tool that puts another project in place waits for it (the dispatcher
// retries a busy answer): else the new project would take the old file and its clean flag.
bool saving(const AgentDoor& door) { return door.ctx.jobs.save.has_value(); }

// ---- maps made on a worker ------------------------------------------------------------------------

// Whether a map of this size is made on a worker rather than in the call: building a map of more
// tiles than a frame writes, or copying one, held the window for seconds (a new 8192² map, 2 s,
// most of it the kernel handing over fresh pages).
bool made_beside(uint64_t width, uint64_t depth) {
  return core::tiles_along(width) * core::tiles_along(depth) > core::kShareWriteTiles;
}

// What a worker makes to take the place of the map in place, or the call's error text.
template <class Map>
using MadeOr = std::variant<Map, std::string>;
using MadeMap = MadeOr<std::shared_ptr<core::TerrainProject>>;

// Starts `make` on a worker as the agent's editing job of `kind`, and puts what it made in place
// with `adopt` in the frame that finds it done. The map in place stays held by `hold` meanwhile,
// which keeps every edit (the agent's and the user's) waiting, as for the agent's other editing
// jobs; a save that starts meanwhile is waited for, as the call would wait for it. When another
// map was opened meanwhile, nothing is put in place. With `counted`, the job's progress is what
// the worker counts.
template <class Map>
McpOutcome start_replacing_job(const AgentDoor& door, HeldMap hold, app::McpJob kind, std::string what,
                               std::function<MadeOr<Map>(io::Progress& progress)> make,
                               std::function<McpReply(const AgentDoor& door, Map made)> adopt, bool counted) {
  auto [held, planned_on] = std::move(hold);
  auto job = std::make_shared<app::Job<MadeOr<Map>>>(app::Job<MadeOr<Map>>::start(
      [make = std::move(make)](io::Progress& progress) -> Result<MadeOr<Map>> { return make(progress); }));
  // The door's references and operations stay valid while the application lives, which outlives
  // this job.
  auto later = std::make_shared<AgentDoor>(door);
  auto finish = [job, held, planned_on, later, what = std::move(what), adopt = std::move(adopt)]() -> std::optional<McpReply> {
    if (saving(*later)) return std::nullopt;
    held->reset();
    if (later->ctx.project.get() != planned_on) {
      return McpReply("Nothing changed: another map was opened while " + what + ".");
    }
    app::JobOutcome<MadeOr<Map>> outcome = job->join();
    MadeOr<Map>* made = std::get_if<MadeOr<Map>>(&outcome);
    if (!made) return McpReply("Nothing changed: " + app::outcome_error_text(outcome));
    if (std::string* refused = std::get_if<std::string>(made)) return error(std::move(*refused));
    std::shared_ptr<const core::TerrainProject> replaced = later->ctx.project;
    McpReply reply = adopt(*later, std::move(std::get<Map>(*made)));
    // The map put aside is freed beside the frames: giving a big map's pages back held the frame
    // that put the new one in place for a tenth of a second.
    if (replaced.use_count() == 1) core::threads::start_unjoined([gone = std::move(replaced)]() mutable { gone.reset(); });
    return reply;
  };
  std::function<std::pair<uint64_t, uint64_t>()> progress;
  if (counted) {
    progress = [job] {
      const io::Progress& p = job->progress();
      return std::pair<uint64_t, uint64_t>{p.done.load(), p.total.load()};
    };
  }
  door.agent_calls.editing =
      app::AgentCallsState::EditingJob{kind, [job] { return job->finished(); }, std::move(finish), std::move(progress)};
  return app::McpDeferred{kind, {}};
}

// A map made from the map in place (or beside it) on a worker: the map in place is held alone,
// as for the agent's edits, since the worker may read it.
McpOutcome start_made_map(const AgentDoor& door, app::McpJob kind, std::string what,
                          std::function<MadeMap(const core::TerrainProject& current)> make,
                          std::function<McpReply(const AgentDoor& door, std::shared_ptr<core::TerrainProject> made)> adopt) {
  std::optional<HeldMap> hold = hold_map_for_job(door);
  if (!hold) return app::mcp_busy();
  const core::TerrainProject* planned_on = hold->planned_on;
  return start_replacing_job<std::shared_ptr<core::TerrainProject>>(
      door, std::move(*hold), kind, std::move(what),
      [planned_on, make = std::move(make)](io::Progress&) { return make(*planned_on); }, std::move(adopt), false);
}

// The names of one kind's definitions, by list position.
template <class List>
std::vector<std::string> names_of(const List& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& def : list) names.push_back(def.name);
  return names;
}

std::string name_at(const std::vector<std::string>& names, size_t id) {
  return id >= 1 && id - 1 < names.size() ? names[id - 1] : std::string();
}

// ---- project_info -----------------------------------------------------------------------------------

// Per layer id from 1 with a non-zero count: {"cells", "id", "name"}.
Value painted_list(const core::objects::Counts256& counts, const std::vector<std::string>& names) {
  Array rows;
  for (size_t id = 1; id < counts.size(); ++id) {
    if (counts[id] == 0) continue;
    Object row;
    row.insert("id", Value(static_cast<uint64_t>(id)));
    row.insert("name", Value(name_at(names, id)));
    row.insert("cells", Value(counts[id]));
    rows.push_back(Value(std::move(row)));
  }
  return Value(std::move(rows));
}

std::string_view generator_word(const app::Options& options) {
  if (!options.generator) return "void";
  switch (options.generator->index()) {
    case 1: return "minecraft";
    case 2: return "ocean";
    case 3: return "superflat";
    case 4: return "custom";
    default: return "void";
  }
}

McpOutcome project_info(const AgentDoor& door, const Value&) {
  const core::TerrainProject& p = *door.ctx.project;
  using core::LayerKind;
  using core::index_of;
  const core::objects::LayerCounts layers = core::objects::layer_usage(p);
  Object o;
  o.insert("name", Value(p.name));
  o.insert("file", door.ctx.project_path ? Value(door.ctx.project_path->string()) : Value(nullptr));
  o.insert("modified", Value(door.ctx.dirty));
  o.insert("width", Value(p.width));
  o.insert("height", Value(p.depth));
  o.insert("min_height", Value(int{p.min_height}));
  o.insert("max_height", Value(int{p.max_height}));
  o.insert("water_level", Value(int{p.water_level}));
  o.insert("seed", Value(p.seed));
  Object spawn;
  spawn.insert("x", Value(p.spawn_x));
  spawn.insert("z", Value(p.spawn_z));
  o.insert("spawn", Value(std::move(spawn)));
  Object palettes;
  palettes.insert("materials", Value(static_cast<uint64_t>(p.materials.size())));
  palettes.insert("covers", Value(static_cast<uint64_t>(p.ground_covers.size())));
  palettes.insert("biomes", Value(static_cast<uint64_t>(p.biome_defs.size())));
  palettes.insert("objects", Value(static_cast<uint64_t>(p.object_layers.size())));
  palettes.insert("resources", Value(static_cast<uint64_t>(p.resource_layers.size())));
  palettes.insert("features", Value(static_cast<uint64_t>(p.feature_layers.size())));
  palettes.insert("combined", Value(static_cast<uint64_t>(p.combined_layers.size())));
  o.insert("palettes", Value(std::move(palettes)));
  Object painted;
  painted.insert("covers", painted_list(layers[index_of(LayerKind::GroundCover)], names_of(p.ground_covers)));
  painted.insert("objects", painted_list(layers[index_of(LayerKind::Object)], names_of(p.object_layers)));
  painted.insert("resources", painted_list(layers[index_of(LayerKind::Resource)], names_of(p.resource_layers)));
  painted.insert("features", painted_list(layers[index_of(LayerKind::Feature)], names_of(p.feature_layers)));
  painted.insert("combined", painted_list(layers[index_of(LayerKind::Combined)], names_of(p.combined_layers)));
  o.insert("painted", Value(std::move(painted)));
  Object nodes;
  nodes.insert("count", Value(static_cast<uint64_t>(door.ctx.node_graph.nodes.size())));
  nodes.insert("connections", Value(static_cast<uint64_t>(door.ctx.node_graph.connections.size())));
  o.insert("nodes", Value(std::move(nodes)));
  Object history;
  history.insert("can_undo", Value(door.ctx.undo.undo_count() > 0));
  history.insert("can_redo", Value(door.ctx.undo.redo_count() > 0));
  history.insert("steps", Value(static_cast<uint64_t>(door.ctx.undo.undo_count())));
  o.insert("history", Value(std::move(history)));
  Object defaults;
  defaults.insert("version", Value(door.ctx.options.export_version.value_or("1.20.1")));
  defaults.insert("generator", Value(generator_word(door.ctx.options)));
  defaults.insert("steps", core::rec::to_json_value(p.export_steps.value_or(core::ExportSteps{})));
  o.insert("export_defaults", Value(std::move(defaults)));
  return app::mcp_json_out(Value(std::move(o)));
}

// ---- project_new --------------------------------------------------------------------------------------

McpOutcome project_new(const AgentDoor& door, const Value& args) {
  const std::string name = args::row_text(args, "name");
  const auto width = static_cast<uint64_t>(args::row_int(args, "width"));
  const auto depth = static_cast<uint64_t>(args::row_int(args, "height"));
  const auto lo = static_cast<int16_t>(args::row_int(args, "min_height"));
  const auto hi = static_cast<int16_t>(args::row_int(args, "max_height"));
  if (lo >= hi) return error(std::string(kBoundsError));
  const auto flat = static_cast<int16_t>(within(args, "flat_height", args::row_int(args, "flat_height"), lo, hi));
  // A flat or void map without a sea level keeps its water at the minimum height (the row's
  // default is what `{}` makes); a generated one is built around the level of the sea of its own.
  const std::optional<int64_t> sea_given = args::row_opt_int(args, "sea_level");
  const auto sea = static_cast<int16_t>(within(args, "sea_level", sea_given.value_or(kGeneratedSea), lo, hi));
  const std::string terrain = args::row_text(args, "terrain");
  const bool level = terrain == "flat" || terrain == "void";
  if (!level && terrain != "generated" && terrain != "sinusoidal") {
    return error("Unknown terrain: " + terrain + " (flat, generated or void)");
  }
  if (saving(door)) return app::mcp_busy();

  const std::optional<core::planes::MemFigures> memory = door.ctx.ram_status();
  // The views' page textures follow the same budget: a size they cannot show is refused first.
  if (!render::terrain3d::view_fits(width, depth, memory))
    return error(agent_texts().get("dialog.ram_low_body").str());

  // Paged from the start when over the budget: the map's size never has to fit in memory whole.
  const uint64_t budget = core::paging_budget_for(memory);
  const std::optional<int16_t> sea_set = terrain == "flat" && sea_given ? std::optional<int16_t>(sea) : std::nullopt;
  auto make = [name, width, depth, lo, hi, flat, sea, sea_set, level, terrain, budget](const core::TerrainProject&) -> MadeMap {
    Result<core::NewProject> made = level ? core::new_flat_level(width, depth, lo, hi, terrain == "flat" ? flat : lo, budget)
                                          : core::new_sinusoidal_with_progress(width, depth, lo, hi, sea, nullptr, budget);
    if (!made) return "Cannot create the project: " + made.error().to_string();
    if (made->paging_warning) core::log::info(*made->paging_warning);
    auto project = std::make_shared<core::TerrainProject>(std::move(made->project));
    if (sea_set) project->water_level = *sea_set;
    project->name = name;
    app::files::seed_default_layers(*project);
    if (auto warning = project->maybe_enable_paging(budget)) core::log::info(*warning);
    return project;
  };
  auto adopt = [name, width, depth, lo, hi](const AgentDoor& at, std::shared_ptr<core::TerrainProject> project) {
    const int16_t water = project->water_level;
    at.clean_lock();
    at.adopt_new_project(std::move(project));
    return app::mcp_ok("Project '" + name + "' created: " + std::to_string(width) + " × " + std::to_string(depth) +
                       " blocks, heights " + std::to_string(lo) + ".." + std::to_string(hi) + ", water level " +
                       std::to_string(water) + ".");
  };
  if (made_beside(width, depth)) {
    return start_made_map(door, app::McpJob::ProjectNew, "the new project was being made", std::move(make), std::move(adopt));
  }
  MadeMap made = make(*door.ctx.project);
  if (std::string* refused = std::get_if<std::string>(&made)) return error(std::move(*refused));
  return adopt(door, std::move(std::get<std::shared_ptr<core::TerrainProject>>(made)));
}

// ---- project_open -------------------------------------------------------------------------------------

// Whether a file is read on a worker: one whose header's region grid spans more tiles than a
// frame writes, as a new map of that size is made there (reading a painted 16384² island in the
// call held the window for one to two seconds). A file whose header cannot be read is left to the
// loader in the call, which names the fault at once.
bool read_beside(const std::filesystem::path& path) {
  Result<core::File> file = core::File::open_regular(path);
  if (!file) return false;
  Result<io::ProjectHeader> header = io::read_header(*file);
  if (!header) return false;
  return made_beside(uint64_t{header->regions_x} * header->region_size, uint64_t{header->regions_z} * header->region_size);
}

// A loaded file put in place, once the views can show a map of its size.
McpReply adopt_loaded(const AgentDoor& door, io::LoadedProject loaded, const std::string& path) {
  if (!render::terrain3d::view_fits(loaded.project.width, loaded.project.depth, door.ctx.ram_status())) {
    return error(agent_texts().get("dialog.ram_low_body").str());
  }
  const uint64_t width = loaded.project.width;
  const uint64_t depth = loaded.project.depth;
  // The loader releases the current lock, records the recent file and locks the opened one.
  door.apply_load_result(std::move(loaded), path);
  return app::mcp_ok("Project opened: " + path + " (" + std::to_string(width) + " × " + std::to_string(depth) +
                     " blocks).");
}

// A big file is read on a worker as the agent's editing job and the call answered when it is in
// place, while the frames go on. The map on screen is shared with the job meanwhile, as the
// window's own open shares it: an edit waits rather than land on a map about to be replaced, and
// a read that fails leaves it as it was. Nothing else of the document changes before the end.
McpOutcome project_open(const AgentDoor& door, const Value& args) {
  const std::optional<std::string> path = path_arg(args);
  if (!path) return error("Missing path.");
  if (saving(door)) return app::mcp_busy();
  if (std::optional<std::string> holder = door.ctx.held_elsewhere(*path)) return error(*holder);
  if (!read_beside(*path)) {
    Result<io::LoadedProject> loaded = door.project_loader(*path, nullptr);
    if (!loaded) return error("Cannot load: " + loaded.error().to_string());
    return adopt_loaded(door, std::move(*loaded), *path);
  }
  if (door.agent_calls.editing) return app::mcp_busy();
  auto held = std::make_shared<std::shared_ptr<const core::TerrainProject>>(door.ctx.project);
  const core::TerrainProject* planned_on = held->get();
  auto read = [path = *path, load = door.project_loader](io::Progress& progress) -> MadeOr<io::LoadedProject> {
    Result<io::LoadedProject> loaded = load(path, &progress);
    if (!loaded) return "Cannot load: " + loaded.error().to_string();
    // The height range the adoption reads is scanned here, beside the frames, and kept by the map.
    (void)loaded->project.min_max();
    return std::move(*loaded);
  };
  auto adopt = [path = *path](const AgentDoor& at, io::LoadedProject loaded) {
    // Another editor may have opened the file while it was read here: it is theirs.
    if (std::optional<std::string> holder = at.ctx.held_elsewhere(path)) return error(*holder);
    return adopt_loaded(at, std::move(loaded), path);
  };
  return start_replacing_job<io::LoadedProject>(door, HeldMap{std::move(held), planned_on}, app::McpJob::ProjectOpen,
                                                "the file was being read", std::move(read), std::move(adopt), true);
}

// ---- project_save -------------------------------------------------------------------------------------

// The window's own save, asked for by the agent: one save slot for the document whoever asks, so
// the window's Save or autosave never writes the file while the agent's save does (an in-place
// save landing on the file the other just renamed into place would corrupt it), and the reverse.
// It writes the whole file beside the frames, with the window's thumbnail, lock and recent-files
// handling; the call is answered in the frame the save ends. A save already running makes this
// call wait (the dispatcher retries the busy answer), as does a job still reading the map.
McpOutcome project_save(const AgentDoor& door, const Value& args) {
  std::optional<std::filesystem::path> path;
  if (std::optional<std::string> given = path_arg(args)) path = *given;
  if (!path) path = door.ctx.project_path;
  if (!path) return error("The project has no file: provide 'path'.");
  if (saving(door) || door.agent_calls.editing || !door.ctx.project_mut()) return app::mcp_busy();
  auto waiter = std::make_shared<app::SaveWaiter>();
  if (!door.save_whole(*path, waiter)) return app::mcp_busy();
  auto finish = [waiter, shown = path->string()]() -> std::optional<McpReply> {
    const std::optional<std::string>& failed = *waiter->outcome;
    if (failed) return error("Cannot save: " + *failed);
    return app::mcp_ok("Project saved: " + shown);
  };
  door.agent_calls.editing = app::AgentCallsState::EditingJob{
      app::McpJob::ProjectSave, [waiter] { return waiter->outcome.has_value(); }, std::move(finish)};
  return app::McpDeferred{app::McpJob::ProjectSave, {}};
}

// ---- project_set --------------------------------------------------------------------------------------

// Everything or nothing: the height bounds are checked before any change, so a refused call
// leaves the project, its flag and its views as they were.
McpOutcome project_set(const AgentDoor& door, const Value& args) {
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return app::mcp_busy();
  const std::optional<int64_t> min_arg = args::row_opt_int(args, "min_height");
  const std::optional<int64_t> max_arg = args::row_opt_int(args, "max_height");
  std::optional<std::pair<int16_t, int16_t>> bounds;
  if (min_arg || max_arg) {
    const auto lo = static_cast<int16_t>(min_arg.value_or(p->min_height));
    const auto hi = static_cast<int16_t>(max_arg.value_or(p->max_height));
    if (lo >= hi) return error(std::string(kBoundsError));
    bounds = {lo, hi};
  }
  const uint64_t width = p->width;
  const uint64_t depth = p->depth;
  std::vector<std::string> lines;
  std::optional<std::string> failure;
  if (std::optional<std::string> name = string_arg(args, "name")) {
    p->name = *name;
    lines.push_back("name = " + *name);
  }
  // The level is held to the bounds the call leaves, not the ones it replaces, and set once the
  // purge and the new bounds (which move the level themselves) are done: the line is the level kept.
  // New bounds move a level as they always have, which the line shows; a level outside bounds the
  // call keeps is a value of its own out of range, and noted.
  std::optional<int16_t> water;
  if (std::optional<int64_t> level = int_arg(args, "water_level")) {
    water = bounds ? static_cast<int16_t>(std::clamp<int64_t>(*level, bounds->first, bounds->second))
                   : static_cast<int16_t>(within(args, "water_level", *level, p->min_height, p->max_height));
    lines.push_back("water level = " + std::to_string(*water));
  }
  if (std::optional<int64_t> seed = int_arg(args, "seed")) {
    p->seed = *seed;
    lines.push_back("seed = " + std::to_string(*seed));
  }
  if (std::optional<int64_t> x = int_arg(args, "spawn_x")) {
    p->spawn_x = static_cast<uint64_t>(within(args, "spawn_x", *x, 0, static_cast<int64_t>(width) - 1));
    lines.push_back("spawn x = " + std::to_string(p->spawn_x));
  }
  if (std::optional<int64_t> z = int_arg(args, "spawn_z")) {
    p->spawn_z = static_cast<uint64_t>(within(args, "spawn_z", *z, 0, static_cast<int64_t>(depth) - 1));
    lines.push_back("spawn z = " + std::to_string(p->spawn_z));
  }
  if (std::optional<int64_t> offset = int_arg(args, "offset_heights")) {
    // The change line reports the offset as asked; the shift is clamped.
    const auto applied = static_cast<int16_t>(args::clamp_to_row(args, "offset_heights", *offset));
    if (Status shifted = core::offset_heights(*p, applied); !shifted) failure = shifted.error().to_string();
    lines.push_back("terrain shifted by " + std::to_string(*offset));
  }
  if (args::bool_arg(args, "clear_local_water").value_or(false)) {
    if (Status purged = core::clear_local_water(*p); !purged && !failure) failure = purged.error().to_string();
    lines.push_back("local water purged");
  }
  if (bounds) {
    if (Status set = core::set_height_bounds(*p, bounds->first, bounds->second); !set && !failure) {
      failure = set.error().to_string();
    }
    lines.push_back("heights " + std::to_string(bounds->first) + ".." + std::to_string(bounds->second));
  }
  if (water) p->water_level = *water;
  if (lines.empty()) return error("No recognized field to change.");
  door.ctx.dirty = true;
  door.after_external_edit(0, 0, width - 1, depth - 1);
  // Unreadable paged tiles kept part of a bulk change out; what was done is refreshed and kept.
  if (failure) return error("Cannot change every cell: " + *failure);
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : ", ") + line;
  return app::mcp_ok("Project changed: " + joined + ".");
}

// ---- project_resize -----------------------------------------------------------------------------------

McpOutcome project_resize(const AgentDoor& door, const Value& args) {
  const core::TerrainProject& current = *door.ctx.project;
  const uint64_t old_w = current.width;
  const uint64_t old_d = current.depth;
  const auto width = static_cast<uint64_t>(args::row_opt_int(args, "width").value_or(static_cast<int64_t>(old_w)));
  const auto depth = static_cast<uint64_t>(args::row_opt_int(args, "height").value_or(static_cast<int64_t>(old_d)));
  const bool crop = args::row_word(args, "mode") == "crop";
  const int64_t offset_x = crop ? args::row_int(args, "offset_x") : 0;
  const int64_t offset_z = crop ? args::row_int(args, "offset_z") : 0;
  const auto floor = static_cast<int16_t>(args::row_opt_int(args, "floor").value_or(current.min_height));
  if (width == old_w && depth == old_d && offset_x == 0 && offset_z == 0) {
    return error("The requested size is already the project size.");
  }
  if (saving(door)) return app::mcp_busy();
  const std::optional<core::planes::MemFigures> memory = door.ctx.ram_status();
  if (!core::planes::dense_copy_fits_with(old_w * old_d, memory)) {
    return error("Not enough free RAM to work on a copy of this map.");
  }
  // The new planes are built dense beside the copy, and the views show them within the same budget:
  // a size either cannot have is refused at once.
  if (!core::rebuild_fits(old_w, old_d, width, depth, memory) || !render::terrain3d::view_fits(width, depth, memory)) {
    return error("Not enough free RAM for this operation on a map this size.");
  }
  auto make = [width, depth, crop, offset_x, offset_z, floor](const core::TerrainProject& from) -> MadeMap {
    Result<core::TerrainProject> copy = from.clone();
    if (!copy) return "Cannot copy the project: " + copy.error().to_string();
    const Status changed = crop ? core::crop_with_progress(*copy, width, depth, offset_x, offset_z, floor, nullptr)
                                : core::resample_with_progress(*copy, width, depth, nullptr);
    if (!changed) return "Cannot resize: " + changed.error().to_string();
    if (auto warning = copy->maybe_enable_paging()) core::log::info(*warning);
    return std::make_shared<core::TerrainProject>(std::move(*copy));
  };
  auto adopt = [width, depth](const AgentDoor& at, std::shared_ptr<core::TerrainProject> resized) {
    // A job still holding the old project keeps it.
    at.ctx.replace_project(std::move(resized));
    at.ctx.project_index.reset();
    at.ctx.dirty_regions.clear();
    at.renderer.reset(*at.ctx.project);
    at.reframe_views();
    ++at.ctx.project_revision;
    at.ctx.node_inputs_changed = true;
    at.ctx.undo.clear();
    at.strokes.stroke.active = false;
    at.ctx.dirty = true;
    if (core::TerrainProject* sole = at.ctx.project_mut()) at.ctx.height_range = sole->min_max();
    return app::mcp_ok("Project resized: " + std::to_string(width) + " × " + std::to_string(depth) + " blocks.");
  };
  if (made_beside(old_w, old_d) || made_beside(width, depth)) {
    return start_made_map(door, app::McpJob::ProjectResize, "the project was being resized", std::move(make),
                          std::move(adopt));
  }
  MadeMap made = make(current);
  if (std::string* refused = std::get_if<std::string>(&made)) return error(std::move(*refused));
  return adopt(door, std::move(std::get<std::shared_ptr<core::TerrainProject>>(made)));
}

// ---- import_project_layers ----------------------------------------------------------------------------

McpOutcome import_project_layers(const AgentDoor& door, const Value& args) {
  const std::optional<std::string> path = path_arg(args);
  if (!path) return error("Missing field 'path' (source .quarrend).");
  Result<io::ProjectLayers> read = io::load_project_layers(*path);
  if (!read) return error("Cannot read: " + read.error().to_string());
  uint64_t added = 0;
  // Every file carries the default layers: a definition whose name the project already has is
  // the same layer, not a new one, and is not added a second time.
  auto offer = [&](auto& list) {
    for (auto& def : list) {
      core::ExportedLayer layer{std::move(def)};
      if (door.has_layer_named(layer)) continue;
      if (door.add_imported_layer(std::move(layer))) ++added;
    }
  };
  // Combined layers stay behind: their components name layers of the other project.
  offer(read->materials);
  offer(read->ground_covers);
  offer(read->object_layers);
  offer(read->biome_defs);
  offer(read->resource_layers);
  offer(read->feature_layers);
  door.ctx.dirty = true;
  return app::mcp_ok(std::to_string(added) + " layer(s) imported from " + *path + ".");
}

// ---- sample_cells -------------------------------------------------------------------------------------

std::string one_decimal(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
  return text;
}

std::string cell_value(const core::TerrainProject& p, const std::string& field, uint64_t i) {
  if (field == "height") return one_decimal(p.height_at(i));
  if (field == "material") return std::to_string(p.surface_at(i));
  if (field == "biome") return std::to_string(p.biome_at(i));
  const int16_t ground = core::round_saturating<int16_t>(p.height_at(i));
  const int16_t level = core::cell_water_level(p, i);
  return level > ground ? std::to_string(level) : "-";
}

// The project with the node graph baked in when "apply_nodes" asks for it (read here as the flag
// it is, with the tool's other keys); none for the project itself.
std::optional<core::TerrainProject> baked_copy(const AgentDoor& door, const Value& args) {
  if (!args::row_flag(args, "apply_nodes")) return std::nullopt;
  return door.mcp_baked_copy(args);
}

McpOutcome sample_cells(const AgentDoor& door, const Value& args) {
  const core::TerrainProject& current = *door.ctx.project;
  const int64_t x = within(args, "x", args::row_int(args, "x"), 0, static_cast<int64_t>(current.width) - 1);
  const int64_t z = within(args, "z", args::row_int(args, "z"), 0, static_cast<int64_t>(current.depth) - 1);
  const int64_t want_cols = args::row_int(args, "width");
  const int64_t want_rows = args::row_int(args, "height");
  const int64_t step = args::row_int(args, "step");
  const std::optional<core::TerrainProject> baked = baked_copy(door, args);
  const core::TerrainProject& p = baked ? *baked : current;

  // The row's default list when the key is missing or no list.
  std::vector<std::string> fields;
  for (const Value& item : args::row_value(args, "fields", args::ArgType::Array).as_array()) {
    if (item.is_string()) fields.push_back(item.as_string());
  }
  for (const std::string& field : fields) {
    if (field != "height" && field != "material" && field != "biome" && field != "water") {
      return error("Unknown field: " + field + " (height, material, biome or water)");
    }
  }
  auto count = [step](int64_t first, int64_t limit, int64_t wanted) {
    return std::min<int64_t>(wanted, (limit - 1 - first) / step + 1);
  };
  const int64_t cols = count(x, static_cast<int64_t>(p.width), want_cols);
  const int64_t rows = count(z, static_cast<int64_t>(p.depth), want_rows);

  Object out;
  Object origin;
  origin.insert("x", Value(x));
  origin.insert("z", Value(z));
  out.insert("origin", Value(std::move(origin)));
  out.insert("step", Value(step));
  out.insert("columns", Value(cols));
  out.insert("rows", Value(rows));
  out.insert("layout", Value("One string per row (z grows downward), values separated by spaces (x grows rightward)."));
  out.insert("nodes_applied", Value(baked.has_value()));
  for (const std::string& field : fields) {
    Array lines;
    for (int64_t r = 0; r < rows; ++r) {
      std::string line;
      const auto row = static_cast<uint64_t>(z + r * step) * p.width;
      for (int64_t c = 0; c < cols; ++c) {
        if (c) line += ' ';
        line += cell_value(p, field, row + static_cast<uint64_t>(x + c * step));
      }
      lines.push_back(Value(std::move(line)));
    }
    // A name given twice keeps its first array.
    out.insert(field, Value(std::move(lines)));
  }
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- stats --------------------------------------------------------------------------------------------

constexpr std::string_view kStatsFields =
    "cells = painted cells, percent = share of the map they cover (where: nodes_preview of a LayerInput node on the "
    "layer, or of the Mask input of its Apply sink). objects.free_slots = places where a schematic fits without "
    "overlapping one already drawn; objects.placed = the instances the export will place, about free_slots × "
    "density × intensity. covers.expected_blocks = cells × intensity × placement.";

double percent(uint64_t count, uint64_t cells) {
  return std::round(static_cast<double>(count) * 1000.0 / static_cast<double>(cells)) / 10.0;
}

// {"cells", "id", "name", "percent"} of one counted id.
Object counted(size_t id, Value name, uint64_t count, uint64_t cells) {
  Object row;
  row.insert("id", Value(static_cast<uint64_t>(id)));
  row.insert("name", std::move(name));
  row.insert("cells", Value(count));
  row.insert("percent", Value(percent(count, cells)));
  return row;
}

// Every index with a non-zero count, from `first`; `extra` adds its keys to a row.
template <class Extra>
Value counted_list(const core::objects::Counts256& counts, size_t first, uint64_t cells,
                   const std::function<Value(size_t)>& name, Extra extra) {
  Array rows;
  for (size_t id = first; id < counts.size(); ++id) {
    if (counts[id] == 0) continue;
    Object row = counted(id, name(id), counts[id], cells);
    extra(id, row);
    rows.push_back(Value(std::move(row)));
  }
  return Value(std::move(rows));
}

// The statistics document of a project (its node graph baked in or not). Reads the project only;
// runs on the reading job's worker.
McpReply stats_document(const core::TerrainProject& p, bool nodes_applied) {
  using core::LayerKind;
  using core::index_of;
  const uint64_t cells = std::max<uint64_t>(1, p.width * p.depth);
  const core::objects::MapFigures figures = core::objects::map_figures(p);
  const core::objects::Usage& used = figures.usage;
  const core::objects::PlacedPerLayer placed = core::objects::placed_per_layer(p);

  std::array<double, 256> expected{};
  for (const core::GridCell& cell : p.stacks[index_of(LayerKind::GroundCover)].iter()) {
    for (const core::LayerInst& inst : cell.stack) {
      if (inst.id == 0 || inst.id - 1u >= p.ground_covers.size()) continue;
      const double placement = std::clamp(static_cast<double>(p.ground_covers[inst.id - 1u].placement), 0.0, 1.0);
      expected[inst.id] += placement * (static_cast<double>(inst.alpha) / 255.0);
    }
  }
  const core::objects::HeightWaterSpan& span = figures.span;
  const std::optional<float>& lowest = span.lowest;
  const std::optional<float>& highest = span.highest;
  const uint64_t sea = span.sea_cells, local = span.local_cells;

  Object out;
  out.insert("cells", Value(cells));
  Object altitude;
  altitude.insert("min", lowest ? Value(static_cast<double>(*lowest)) : Value(nullptr));
  altitude.insert("max", highest ? Value(static_cast<double>(*highest)) : Value(nullptr));
  out.insert("altitude", Value(std::move(altitude)));
  out.insert("water_level", Value(int{p.water_level}));
  Object water;
  water.insert("sea_cells", Value(sea));
  water.insert("sea_percent", Value(percent(sea, cells)));
  water.insert("local_cells", Value(local));
  water.insert("local_percent", Value(percent(local, cells)));
  out.insert("water", Value(std::move(water)));
  const auto none = [](size_t, Object&) {};
  auto defined = [](const auto& list) {
    return [&list](size_t i) { return i < list.size() ? Value(list[i].name) : Value(nullptr); };
  };
  auto by_id = [](const auto& list) {
    return [&list](size_t id) { return Value(id - 1 < list.size() ? list[id - 1].name : std::string()); };
  };
  out.insert("materials", counted_list(used.materials, 0, cells, defined(p.materials), none));
  out.insert("biomes", counted_list(used.biomes, 0, cells, defined(p.biome_defs), none));
  out.insert("covers", counted_list(used.layers[index_of(LayerKind::GroundCover)], 1, cells, by_id(p.ground_covers),
                                    [&](size_t id, Object& row) {
                                      row.insert("expected_blocks", Value(std::round(expected[id])));
                                    }));
  out.insert("objects", counted_list(used.layers[index_of(LayerKind::Object)], 1, cells, by_id(p.object_layers),
                                     [&](size_t id, Object& row) {
                                       row.insert("placed", Value(placed.placed[id]));
                                       row.insert("free_slots", Value(id < placed.free_slots.size() ? placed.free_slots[id] : 0));
                                       uint64_t entries = 0, unloaded = 0;
                                       if (id - 1 < p.object_layers.size()) {
                                         for (const core::SchematicEntry& e : p.object_layers[id - 1].schematics) {
                                           ++entries;
                                           if (!e.schematic) ++unloaded;
                                         }
                                       }
                                       row.insert("schematics", Value(entries));
                                       row.insert("unloaded_schematics", Value(unloaded));
                                     }));
  out.insert("placed_objects", Value(static_cast<uint64_t>(p.placed_objects.size())));
  out.insert("resources", counted_list(used.layers[index_of(LayerKind::Resource)], 1, cells, by_id(p.resource_layers), none));
  out.insert("features", counted_list(used.layers[index_of(LayerKind::Feature)], 1, cells, by_id(p.feature_layers), none));
  out.insert("nodes_applied", Value(nodes_applied));
  out.insert("fields", Value(kStatsFields));
  return app::mcp_json_out(Value(std::move(out)));
}

// Counting every cell of a large map takes seconds: the count runs as the agent's reading job and
// the call is answered when it ends, while the window goes on. The job holds a share of the
// project, so the map cannot change under the count: edits wait for the share to go, as they do
// while an export reads the map. With "apply_nodes" the project's copy is made and baked by the
// job too, from a copy of the graph taken here. One count at a time; a second call waits for the
// first's end.
McpOutcome stats(const AgentDoor& door, const Value& args) {
  // A map half written by a whole-map write is no map to count: the call waits for its end.
  if (door.agent_calls.reading || door.ctx.jobs.map_write) return app::mcp_busy();
  std::optional<app::BakedCopier> bake =
      args::row_flag(args, "apply_nodes") ? door.mcp_baked_copier(args) : std::nullopt;
  door.agent_calls.reading = app::Job<McpReply>::start(
      [project = std::shared_ptr<const core::TerrainProject>(door.ctx.project),
       bake = std::move(bake)](io::Progress&) -> Result<McpReply> {
        if (bake) {
          if (std::optional<core::TerrainProject> baked = (*bake)(*project)) return stats_document(*baked, true);
        }
        return stats_document(*project, false);
      });
  door.agent_calls.reading_kind = app::McpJob::Stats;
  return app::McpDeferred{app::McpJob::Stats, {}};
}


// ---- render_preview -----------------------------------------------------------------------------------

McpReply image_reply(std::string text, const Bytes& png) {
  return std::vector<Value>{app::text_content(std::move(text)), app::image_content(png)};
}

McpOutcome render_preview_3d(const AgentDoor& door, const Value& args, uint32_t size) {
  constexpr double kPi = 3.14159265358979323846;
  const core::TerrainProject& current = *door.ctx.project;
  render::Camera3D camera;
  if (args::row_opt_word(args, "camera") == std::optional<std::string>("current")) {
    camera = door.orbit_camera;
  } else {
    const double side = static_cast<double>(std::max(current.width, current.depth));
    camera.yaw = static_cast<float>(args::row_number(args, "yaw") * kPi / 180.0);
    camera.pitch = static_cast<float>(std::clamp(args::row_number(args, "pitch") * kPi / 180.0, 0.02, 1.55));
    camera.distance = static_cast<float>(args::row_opt_number(args, "distance").value_or(std::max(1.0, 1.4 * side)));
    camera.target = {static_cast<float>(args::f64(args, "x", static_cast<double>(current.width) / 2.0)),
                     static_cast<float>(args::f64(args, "y", current.water_level)),
                     static_cast<float>(args::f64(args, "z", static_cast<double>(current.depth) / 2.0))};
  }
  const double aspect = args::row_number(args, "aspect");
  const double s = size;
  const uint32_t width = aspect >= 1.0 ? size : std::max<uint32_t>(1, static_cast<uint32_t>(s * aspect));
  const uint32_t height = aspect >= 1.0 ? std::max<uint32_t>(1, static_cast<uint32_t>(s / aspect)) : size;
  if (!door.render_state) return error("Cannot render 3D view: no GPU render state");

  std::optional<core::TerrainProject> baked = baked_copy(door, args);
  // The baked copy is shown through the node-preview slot for this render only.
  std::optional<std::shared_ptr<const core::TerrainProject>> borrowed;
  if (baked) {
    door.renderer.mark_all_dirty();
    borrowed = door.ctx.preview_project;
    door.ctx.preview_project = std::make_shared<const core::TerrainProject>(std::move(*baked));
  }
  Result<Bytes> png = door.render_3d_png(camera, width, height, true);
  if (borrowed) {
    door.ctx.preview_project = std::move(*borrowed);
    door.renderer.mark_all_dirty();
  }
  if (!png) return error("Cannot render 3D view: " + png.error().to_string());
  return image_reply("3D view rendered at " + std::to_string(width) + " × " + std::to_string(height) + " px.", *png);
}

core::image::Rgb8Image enlarge_nearest(const core::image::Rgb8Image& image, uint32_t w, uint32_t h) {
  core::image::Rgb8Image out{w, h, std::vector<uint8_t>(size_t{w} * h * 3)};
  for (uint32_t y = 0; y < h; ++y) {
    const auto sy = static_cast<uint32_t>(std::min<uint64_t>(image.height - 1, uint64_t{y} * image.height / h));
    for (uint32_t x = 0; x < w; ++x) {
      const auto sx = static_cast<uint32_t>(std::min<uint64_t>(image.width - 1, uint64_t{x} * image.width / w));
      const size_t from = (size_t{sy} * image.width + sx) * 3;
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>((size_t{y} * w + x) * 3));
    }
  }
  return out;
}

// Element i of the region as a cell count: missing, not an integer or negative gives 0.
uint64_t region_element(const core::json::Array& region, size_t i) {
  if (i >= region.size() || !region[i].is_integer()) return 0;
  const std::optional<int64_t> v = region[i].as_i64();
  return v && *v > 0 ? static_cast<uint64_t>(*v) : 0;
}

// The refusal of a preview whose cells' picture (one pixel per cell, `bytes` of it) is beyond the
// `budget` of memory: the largest square region that fits, and where a whole map's picture goes.
std::string preview_refusal(const std::string& label, uint64_t bytes, uint64_t budget) {
  const auto side = static_cast<uint64_t>(std::sqrt(static_cast<double>(budget / 3)));
  return "Cannot render: a preview of " + label + " is drawn one pixel per block before it is scaled, " +
         std::to_string(bytes) + " bytes, beyond the " + std::to_string(budget) +
         " bytes of memory available. Ask for a smaller region, \"region\": [x, z, w, h] with w × h at most " +
         std::to_string(side) + " × " + std::to_string(side) +
         "; export_colormap writes the whole map's picture to a PNG file.";
}

// What the worker needs to draw a map preview, read from the call's arguments on the interface
// thread.
struct MapPreviewPlan {
  std::string mode;
  std::string label;
  render::ProjectMapOptions options;
  uint64_t x0 = 0, z0 = 0, w = 0, h = 0;
  bool cropped = false;
  uint32_t size = 0;
  uint64_t budget = 0;
};

// Drawn on the worker: a device of its own (the window's stays with the frames), the region drawn
// one pixel per cell, then scaled to the asked size.
McpReply draw_map_preview(const core::TerrainProject& source, const MapPreviewPlan& plan) {
  Result<core::image::Rgb8Image> rendered = render::render_project_region(
      source, plan.options, plan.x0, plan.z0, plan.w, plan.h, [] { return render::gpu::Instance::surfaceless(); },
      plan.budget);
  if (!rendered) return error("Cannot render: " + rendered.error().to_string());
  core::image::Rgb8Image image = std::move(*rendered);

  const double longest = std::max<uint32_t>({image.width, image.height, 1});
  double factor = static_cast<double>(plan.size) / longest;
  if (!plan.cropped) factor = std::min(factor, 1.0);
  const uint32_t out_w = std::max<uint32_t>(1, static_cast<uint32_t>(std::max<uint32_t>(image.width, 1) * factor));
  const uint32_t out_h = std::max<uint32_t>(1, static_cast<uint32_t>(std::max<uint32_t>(image.height, 1) * factor));
  if (factor > 1.0) {
    image = enlarge_nearest(image, out_w, out_h);
  } else if (out_w != image.width || out_h != image.height) {
    image = core::image::resize_box(image, out_w, out_h);
  }
  Result<Bytes> png = io::image::encode_png_rgb8(image.width, image.height, ByteSpan(image.pixels));
  if (!png) return error("Cannot encode PNG: " + png.error().to_string());
  return image_reply(plan.mode + " preview of " + plan.label + ", rendered at " + std::to_string(image.width) +
                         " × " + std::to_string(image.height) + " px.",
                     *png);
}

// A map preview brings up a GPU device of its own and draws the region on it: seconds on the
// software rasterizer whatever the region's size. It runs as the agent's reading job, as the
// statistics do, and the call is answered when it ends while the window goes on; the job's share
// of the project keeps the map as the call saw it. The 3D view is drawn by the window's own
// renderer and stays in the call.
McpOutcome render_preview(const AgentDoor& door, const Value& args) {
  // Any other text renders the colour map under its own name; the word read says so.
  MapPreviewPlan plan;
  plan.mode = args::row_text(args, "mode");
  (void)args::row_word(args, "mode");
  plan.size = static_cast<uint32_t>(args::row_int(args, "size"));
  if (plan.mode == "3d") return render_preview_3d(door, args, plan.size);

  plan.options.contour_step = static_cast<float>(args::row_number(args, "contours"));
  plan.options.textures = plan.mode == "textures";
  plan.options.biomes = plan.mode == "biomes";
  plan.options.annotations = args::row_flag(args, "annotations");
  const uint64_t map_w = door.ctx.project->width;
  const uint64_t map_d = door.ctx.project->depth;
  plan.label = std::to_string(map_w) + " × " + std::to_string(map_d) + " blocks";
  // A region is drawn alone, not cut from the whole map: on a large map only the region fits in
  // memory, and drawing the rest held the window for seconds per call.
  plan.w = map_w;
  plan.h = map_d;
  const Value* region = args::lookup(args, "region", args::ArgType::Array);
  plan.cropped = region != nullptr;
  if (plan.cropped) {
    const core::json::Array& r = region->as_array();
    plan.x0 = std::min(region_element(r, 0), map_w - 1);
    plan.z0 = std::min(region_element(r, 1), map_d - 1);
    plan.w = std::clamp<uint64_t>(region_element(r, 2), 1, map_w - plan.x0);
    plan.h = std::clamp<uint64_t>(region_element(r, 3), 1, map_d - plan.z0);
    plan.label = std::to_string(plan.w) + " × " + std::to_string(plan.h) + " blocks from (" +
                 std::to_string(plan.x0) + ", " + std::to_string(plan.z0) + ")";
  }
  // The preview is drawn one pixel per cell before it is scaled: what does not fit is refused
  // before the bake or the device cost anything, with what to ask for instead.
  plan.budget = render::project_map_budget(door.ctx.ram_status());
  if (plan.w * plan.h > plan.budget / 3) return error(preview_refusal(plan.label, plan.w * plan.h * 3, plan.budget));
  // A map half written by a whole-map write is no map to draw: the call waits for its end.
  if (door.agent_calls.reading || door.ctx.jobs.map_write) return app::mcp_busy();
  std::optional<app::BakedCopier> bake =
      args::row_flag(args, "apply_nodes") ? door.mcp_baked_copier(args) : std::nullopt;
  door.agent_calls.reading = app::Job<McpReply>::start(
      [project = std::shared_ptr<const core::TerrainProject>(door.ctx.project), bake = std::move(bake),
       plan = std::move(plan)](io::Progress&) -> Result<McpReply> {
        if (bake) {
          if (std::optional<core::TerrainProject> baked = (*bake)(*project)) return draw_map_preview(*baked, plan);
        }
        return draw_map_preview(*project, plan);
      });
  door.agent_calls.reading_kind = app::McpJob::Preview;
  return app::McpDeferred{app::McpJob::Preview, {}};
}

}  // namespace

namespace tools {

app::McpOutcome project_info(const app::AgentDoor& door, const core::json::Value& args) { return mcp::project_info(door, args); }
app::McpOutcome project_new(const app::AgentDoor& door, const core::json::Value& args) { return mcp::project_new(door, args); }
app::McpOutcome project_open(const app::AgentDoor& door, const core::json::Value& args) { return mcp::project_open(door, args); }
app::McpOutcome project_save(const app::AgentDoor& door, const core::json::Value& args) { return mcp::project_save(door, args); }
app::McpOutcome project_set(const app::AgentDoor& door, const core::json::Value& args) { return mcp::project_set(door, args); }
app::McpOutcome project_resize(const app::AgentDoor& door, const core::json::Value& args) { return mcp::project_resize(door, args); }
app::McpOutcome import_project_layers(const app::AgentDoor& door, const core::json::Value& args) { return mcp::import_project_layers(door, args); }
app::McpOutcome sample_cells(const app::AgentDoor& door, const core::json::Value& args) { return mcp::sample_cells(door, args); }
app::McpOutcome stats(const app::AgentDoor& door, const core::json::Value& args) { return mcp::stats(door, args); }
app::McpOutcome render_preview(const app::AgentDoor& door, const core::json::Value& args) { return mcp::render_preview(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

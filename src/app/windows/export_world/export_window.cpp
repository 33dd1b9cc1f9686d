// The Minecraft export window (export_window.hpp). Sections: window · overwrite question · start ·
// job step.
#include "app/windows/export_world/export_window.hpp"

#include <imgui.h>

#include <chrono>
#include <system_error>

#include "app/kit/widgets/modal_confirm.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/windows/export_world/export_model.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/shell/project_files.hpp"
#include "core/objects/project_scatter.hpp"
#include "core/platform/log.hpp"
#include "core/text/utf8.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/anvil/export_sink.hpp"
#include "io/export/world_input.hpp"

namespace quarrend::app::export_world {
namespace {

using core::worldgen::WorldGenerator;

bool path_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A sibling name for a folder that is being replaced, not yet taken.
std::filesystem::path aside_name(const std::filesystem::path& folder) {
  for (int n = 1;; ++n) {
    std::filesystem::path candidate = folder;
    candidate += ".replaced-" + std::to_string(n);
    if (!path_exists(candidate)) return candidate;
  }
}

// Moves the folder aside; none when it cannot be moved (the export then replaces it in place).
std::optional<SetAsideWorld> set_aside(const std::filesystem::path& folder) {
  if (!path_exists(folder)) return std::nullopt;
  const std::filesystem::path aside = aside_name(folder);
  std::error_code failed;
  std::filesystem::rename(folder, aside, failed);
  if (failed) {
    core::log::info("export: cannot move " + folder.string() + " aside: " + failed.message());
    return std::nullopt;
  }
  return SetAsideWorld{folder, aside};
}

// The old world comes back unless something already took its place.
void restore(const SetAsideWorld& moved) {
  std::error_code failed;
  if (!path_exists(moved.folder)) std::filesystem::rename(moved.aside, moved.folder, failed);
  if (failed || path_exists(moved.aside)) {
    core::log::info("export: the replaced world stays at " + moved.aside.string());
  }
}

void discard(const SetAsideWorld& moved) {
  std::error_code failed;
  std::filesystem::remove_all(moved.aside, failed);
  if (failed) core::log::info("export: cannot delete " + moved.aside.string() + ": " + failed.message());
}

}  // namespace

// ---- window -----------------------------------------------------------------------------------

void open(ExportWorldState& state, AppContext& ctx) {
  if (ctx.jobs.world_export || !ctx.project) return;
  ExportDialog d;
  d.world_name = ctx.project->name;
  if (ctx.project->export_steps) d.steps = *ctx.project->export_steps;
  if (ctx.options.export_path) d.dest = std::filesystem::path(*ctx.options.export_path);
  if (ctx.options.generator) d.generator = *ctx.options.generator;
  d.version = version_row(ctx.options.export_version);
  state.dialog = std::move(d);
}

namespace {

template <class Layers>
void name_checkboxes(const AppContext& ctx, const char* heading, const Layers& layers,
                     std::vector<std::string>& selected) {
  if (layers.empty()) return;
  ImGui::TextUnformatted(ctx.locale.get(heading).str().c_str());
  ImGui::Indent();
  ImGui::PushID(heading);
  for (size_t i = 0; i < layers.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    bool ticked = name_listed(selected, layers[i].name);
    if (ImGui::Checkbox(layers[i].name.c_str(), &ticked)) set_name_listed(selected, layers[i].name, ticked);
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::Unindent();
}

void draw_generator_menu(const AppContext& ctx, WorldGenerator& generator) {
  const GeneratorLabel label = generator_label(generator);
  const std::string shown = label.is_key ? ctx.locale.get(label.text).str() : std::string(label.text);
  static constexpr const char* kEntries[kGeneratorKinds] = {
      "dialog_export.void_world_option", "dialog_export.vanilla_option", "dialog_export.endless_ocean_option",
      "dialog_export.superflat_option", "dialog_export.custom_option"};
  ImGui::SetNextItemWidth(200.0f);
  if (!ImGui::BeginCombo("##generator", shown.c_str())) return;
  for (size_t kind = 0; kind < kGeneratorKinds; ++kind) {
    if (ImGui::Selectable(ctx.locale.get(kEntries[kind]).str().c_str(), generator_entry_selected(generator, kind))) {
      choose_generator(generator, kind);
    }
  }
  if (ImGui::BeginMenu(ctx.locale.get("dialog_export.presets_option").str().c_str())) {
    const auto* custom = std::get_if<WorldGenerator::Custom>(&generator.kind);
    for (const FlatPresetEntry& preset : kFlatPresets) {
      const bool current = custom && custom->layers == preset.text;
      if (ImGui::MenuItem(std::string(preset.name).c_str(), nullptr, current)) {
        generator = WorldGenerator{WorldGenerator::Custom{std::string(preset.text)}};
      }
    }
    ImGui::EndMenu();
  }
  ImGui::EndCombo();
}

// The window's fields: name, destination, version, generator, graph switch, steps, layers.
void draw_fields(AppContext& ctx, ExportWorldState& state) {
  ExportDialog& d = *state.dialog;
  ImGui::TextUnformatted(ctx.locale.get("dialog_export.world_name").str().c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(260.0f);
  widgets::text_field("##world_name", d.world_name);

  ImGui::TextUnformatted(ctx.locale.get("dialog_export.dest_path").str().c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted(d.dest ? utf8::lossy(d.dest->native()).c_str() : "");
  ImGui::SameLine();
  if (ImGui::Button(ctx.locale.get("dialog_export.browse").str().c_str())) {
    const std::filesystem::path start = folder_picker_start(d.dest);
    // The answer may come frames later: it fills the form only while the form is still open.
    (void)ctx.services->pick_folder_later(ctx.locale.get("file.export_folder_title").str(), start,
                                          [&state](std::optional<std::filesystem::path> chosen) {
                                            if (chosen && state.dialog) state.dialog->dest = std::move(*chosen);
                                          });
  }

  ImGui::Separator();
  if (ImGui::BeginTable("export_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(ctx.locale.get("dialog_export.target_version").str().c_str());
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##version", std::string(target_of(d.version).label()).c_str())) {
      for (uint8_t row = 0; row < core::worldgen::TargetVersion::kCount; ++row) {
        if (ImGui::Selectable(std::string(target_of(row).label()).c_str(), row == d.version)) d.version = row;
      }
      ImGui::EndCombo();
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(ctx.locale.get("dialog_export.void_world").str().c_str());
    ImGui::TableNextColumn();
    draw_generator_menu(ctx, d.generator);
    if (auto* flat = std::get_if<WorldGenerator::Superflat>(&d.generator.kind)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(ctx.locale.get("dialog_export.surface_height").str().c_str());
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(200.0f);
      ImGui::DragInt("##surface_height", &flat->height, 1.0f, ctx.project->min_height + 1, ctx.project->max_height, "%d",
                     ImGuiSliderFlags_AlwaysClamp);
    }
    ImGui::EndTable();
  }
  if (auto* custom = std::get_if<WorldGenerator::Custom>(&d.generator.kind)) {
    ImGui::TextUnformatted(ctx.locale.get("dialog_export.flat_preset").str().c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(360.0f);
    widgets::text_field("##flat_preset", custom->layers);
    if (ImGui::SmallButton(ctx.locale.get("dialog_export.flat_preset_link").str().c_str())) {
      (void)ctx.services->open_with_desktop(std::string(kFlatPresetPage));
    }
  }
  if (ctx.node_graph.has_active_sink()) {
    ImGui::Checkbox(ctx.locale.get("dialog_export.apply_nodes").str().c_str(), &d.apply_nodes);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ctx.locale.get("dialog_export.apply_nodes_hint").str().c_str());
  }

  ImGui::Separator();
  ImGui::TextUnformatted(ctx.locale.get("dialog_export.post_process").str().c_str());
  const std::pair<const char*, bool*> switches[] = {
      {"dialog_export.vanilla_caves", &d.steps.vanilla_caves}, {"dialog_export.vanilla_ores", &d.steps.vanilla_ores},
      {"dialog_export.cactus", &d.steps.cactus},               {"dialog_export.grass_patches", &d.steps.grass_patches},
      {"dialog_export.flowers", &d.steps.flowers},             {"dialog_export.sugar_cane", &d.steps.sugar_cane},
      {"dialog_export.animals", &d.steps.animals}};
  for (const auto& [key, value] : switches) ImGui::Checkbox(ctx.locale.get(key).str().c_str(), value);
  name_checkboxes(ctx, "dialog_export.feature_layers", ctx.project->feature_layers, d.steps.feature_layers);
  name_checkboxes(ctx, "dialog_export.resource_layers", ctx.project->resource_layers, d.steps.resource_layers);
}

}  // namespace

void draw_window(ExportWorldState& state, AppContext& ctx) {
  ExportDialog& d = *state.dialog;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  bool export_pressed = false;
  bool cancel = false;
  const std::string title = ctx.locale.get("dialog_export.title").str() + "###export_world";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    draw_fields(ctx, state);
    const Validation check = validate(d);
    if (check.message) {
      const std::string text = check.message_is_key ? ctx.locale.get(*check.message).str() : *check.message;
      ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().error.vec4());
      ImGui::TextWrapped("%s", text.c_str());
      ImGui::PopStyleColor();
    }
    const files::DialogKeys footer =
        files::dialog_footer(ctx.locale.get("dialog_export.export").str(), ctx.locale.get("dialog.cancel").str(), !check.blocked);
    export_pressed = footer.confirm;
    cancel = footer.cancel;
  }
  ImGui::End();
  if (export_pressed) {
    press_export(state, ctx);
  } else if (cancel || !open) {
    state.dialog.reset();
  }
}

void press_export(ExportWorldState& state, AppContext& ctx) {
  if (state.overwrite_pending || !state.dialog) return;
  if (validate(*state.dialog).blocked) return;
  if (auto folder = world_folder(*state.dialog); folder && path_exists(*folder)) {
    state.overwrite_pending = true;
    state.overwrite_folder = *folder;
    return;
  }
  ExportDialog taken = std::move(*state.dialog);
  state.dialog.reset();
  start(ctx, std::move(taken));
}

// ---- overwrite question -----------------------------------------------------------------------

void draw_overwrite_question(ExportWorldState& state, AppContext& ctx) {
  const std::string body = ctx.locale.get("dialog_export.overwrite_body").str();
  const std::optional<bool> answer = widgets::modal_confirm(
      ctx.locale.get("dialog_export.overwrite_title").str(), [&] { ImGui::TextWrapped("%s", body.c_str()); },
      ctx.locale.get("dialog_export.overwrite_continue").str(), ctx.locale.get("dialog_export.overwrite_cancel").str());
  if (answer) answer_overwrite(state, ctx, *answer);
}

void answer_overwrite(ExportWorldState& state, AppContext& ctx, bool yes) {
  state.overwrite_pending = false;
  const std::optional<std::filesystem::path> asked = std::exchange(state.overwrite_folder, std::nullopt);
  if (!yes || !state.dialog) return;
  // The window stayed editable: a world name or destination changed meanwhile names another
  // folder, which gets its own question (or none when it does not exist).
  if (world_folder(*state.dialog) != asked) {
    press_export(state, ctx);
    return;
  }
  ExportDialog taken = std::move(*state.dialog);
  state.dialog.reset();
  (void)start(ctx, std::move(taken), asked ? set_aside(*asked) : std::nullopt);
}

// ---- start ------------------------------------------------------------------------------------

bool start(AppContext& ctx, ExportDialog dialog, std::optional<SetAsideWorld> replaced) {
  auto refuse = [&](std::optional<std::string> status_text) {
    if (replaced) restore(*replaced);
    if (status_text) ctx.set_status(std::move(*status_text));
    return false;
  };
  if (!ctx.project || !ctx.before_project_job()) return refuse(std::nullopt);
  const std::string folder_name = world_folder_name(dialog);
  if (core::TerrainProject* sole = ctx.project_mut()) sole->export_steps = dialog.steps;

  std::filesystem::path world_path;
  if (dialog.dry_run) {
    std::filesystem::path base;
    if (dialog.dest) {
      base = *dialog.dest;
    } else if (ctx.options.export_path) {
      base = std::filesystem::path(*ctx.options.export_path);
    }
    world_path = base / folder_name;
  } else {
    if (!dialog.dest) return refuse(ctx.locale.get("dialog_export.empty_path").str());
    ctx.options.export_path = dialog.dest->native();
    ctx.options.export_version = std::string(version_text(dialog.version));
    ctx.options.generator = dialog.generator;
    ctx.options.save();
    world_path = *dialog.dest / folder_name;
  }

  // The graph travels as a copy: the bake runs in the thread, on a private copy of the project.
  const bool with_graph = dialog.apply_nodes && ctx.node_graph.has_active_sink();
  std::optional<core::NodeGraph> graph;
  if (with_graph) {
    ctx.sync_node_graph_inputs();
    graph = ctx.node_graph.clone();
  }
  // The copy the preparation makes (for the bake or the fold) must fit in memory.
  const bool has_combined = ctx.project->stacks[core::index_of(core::LayerKind::Combined)].entries() > 0;
  if ((with_graph || has_combined) && !ctx.can_copy_project()) return refuse(std::nullopt);
  // Without a graph to bake, the combined layers are folded in a private copy taken here, so the
  // export never shares the interface's project (which stays editable while it runs).
  std::shared_ptr<core::TerrainProject> own;
  if (!with_graph && has_combined) {
    Result<core::TerrainProject> copy = ctx.project->clone();
    if (!copy) return refuse(ctx.locale.getf("status.export_failed", {copy.error().to_string()}));
    own = std::make_shared<core::TerrainProject>(std::move(copy).value());
  }

  const uint64_t total = chunk_count(ctx.project->width, ctx.project->depth);
  std::optional<std::string> settings;
  if (dialog.from_agent) settings = settings_line(dialog, with_graph);

  Job<std::string> job = Job<std::string>::start(
      [steps = std::move(dialog.steps), world_path, folder_name, settings = std::move(settings),
       generator = dialog.generator, shared = own ? SharedProject() : SharedProject(ctx.project), own,
       dry_run = dialog.dry_run,
       target = target_of(dialog.version), graph = std::move(graph)](io::Progress& progress) mutable
      -> Result<std::string> {
        const auto start = std::chrono::steady_clock::now();
        Result<io::WorldInput> input =
            own ? io::prepare_world_export(std::move(*own), nullptr, steps, target)
                : io::prepare_world_export(std::move(shared), graph ? &*graph : nullptr, steps, target);
        if (!input) return std::move(input).error();
        const core::TerrainProject& exported = *input->project;
        const auto setup_ms = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        Result<std::string> summary = io::anvil::export_anvil(exported, input->config, io::anvil::ExportSink(world_path),
                                                              folder_name, &progress.done, dry_run, generator, setup_ms);
        if (!summary || !settings) return summary;
        return *summary + "\n" + *settings + "\n" + core::objects::schematics_report(exported);
      });
  job.progress().total.store(total);
  ctx.jobs.world_export = ExportJob{std::move(job), folder_name, total, std::move(replaced)};
  return true;
}

// ---- job step ---------------------------------------------------------------------------------

std::optional<Finished> step_job(AppContext& ctx) {
  ExportJob& running = *ctx.jobs.world_export;
  if (!running.job.finished()) {
    ctx.show_progress(running.job.progress(), ctx.locale.getf("dialog_export.exporting_progress", {running.world_name}));
    return std::nullopt;
  }
  ctx.status_progress_total = 0;
  ExportJob job = std::move(running);
  ctx.jobs.world_export.reset();
  JobOutcome<std::string> outcome = job.job.join();
  if (auto* summary = std::get_if<std::string>(&outcome)) {
    if (job.replaced) discard(*job.replaced);
    ctx.set_status(first_line(*summary));
    return Finished{true, *summary};
  }
  if (job.replaced) restore(*job.replaced);
  const std::string text = std::holds_alternative<Error>(outcome)
                               ? ctx.locale.getf("status.export_failed", {outcome_error_text(outcome)})
                               : ctx.locale.get("status.export_failed_panic").str();
  ctx.set_status(text);
  return Finished{false, std::holds_alternative<Error>(outcome) ? outcome_error_text(outcome) : text};
}

}  // namespace quarrend::app::export_world

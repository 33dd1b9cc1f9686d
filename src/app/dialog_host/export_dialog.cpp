// The Minecraft export from the interface: the export window, its overwrite question, the start
// of the export thread and the adoption of its outcome.
//
// An existing world folder is never lost before a new world exists: "Continue" moves the folder
// it asked about aside (a sibling name), the export writes the new world, and the moved folder is
// deleted after a success and moved back when the start is refused or the export fails.
//
// Sections: window · overwrite question · start · job step.
// UI thread only; the worker owns its inputs and shares only its progress pair.
#include <imgui.h>

#include <chrono>
#include <system_error>

#include "app/dialog_host/modal_confirm.hpp"
#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "app/workflows/project_files.hpp"
#include "app/workflows/files_export.hpp"
#include "core/objects/project_scatter.hpp"
#include "core/platform/log.hpp"
#include "core/project/layer_management.hpp"
#include "core/text/utf8.hpp"
#include "core/worldgen/world_config.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/anvil/export_sink.hpp"

namespace quarrend::app {
namespace {

namespace fx = files_export;
using core::worldgen::WorldGenerator;

// A single-line field over a string of any length.
bool text_field(const char* id, std::string& text) {
  // ImGui calls this when the text needs another buffer size. Resizing can move the string's
  // storage, so Buf must be pointed at the new data. The lambda captures nothing, since ImGui
  // takes a plain function pointer; the string arrives through UserData.
  auto grow = [](ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
      auto* s = static_cast<std::string*>(data->UserData);
      s->resize(static_cast<size_t>(data->BufTextLen));
      data->Buf = s->data();
    }
    return 0;
  };
  // The size passed to ImGui counts the terminating zero, hence capacity plus one.
  return ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow, &text);
}

// Looks at the entry itself without following a symbolic link, so a link whose target is gone
// still counts as taken. Errors do not throw.
bool path_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A sibling name for a folder that is being replaced, not yet taken.
std::filesystem::path aside_name(const std::filesystem::path& folder) {
  // Counts up until a name is free: with "World.replaced-1" present, "World" gets
  // "World.replaced-2".
  for (int n = 1;; ++n) {
    std::filesystem::path candidate = folder;
    // Appends to the last path component; the / operator would name a child inside the folder that
    // is about to be moved.
    candidate += ".replaced-" + std::to_string(n);
    if (!path_exists(candidate)) return candidate;
  }
}

// Moves the folder aside; none when it cannot be moved (the export then replaces it in place).
std::optional<SetAsideWorld> set_aside(const std::filesystem::path& folder) {
  // The folder may have gone since the question was asked; then there is nothing to move and
  // nothing to bring back later.
  if (!path_exists(folder)) return std::nullopt;
  const std::filesystem::path aside = aside_name(folder);
  std::error_code failed;
  std::filesystem::rename(folder, aside, failed);
  if (failed) {
    log::info("export: cannot move " + folder.string() + " aside: " + failed.message());
    return std::nullopt;
  }
  return SetAsideWorld{folder, aside};
}

// The old world comes back unless something already took its place.
void restore(const SetAsideWorld& moved) {
  std::error_code failed;
  if (!path_exists(moved.folder)) std::filesystem::rename(moved.aside, moved.folder, failed);
  // Covers a rename that failed and one that was skipped because the folder name is in use. The
  // skipped case leaves the error code clear, so the second test is what catches it. Either way
  // the old world stays under its aside name and the log says where.
  if (failed || path_exists(moved.aside)) {
    log::info("export: the replaced world stays at " + moved.aside.string());
  }
}

// Called only once the export has succeeded. A failed deletion is therefore just logged and does
// not turn the export into a failure.
void discard(const SetAsideWorld& moved) {
  std::error_code failed;
  std::filesystem::remove_all(moved.aside, failed);
  if (failed) log::info("export: cannot delete " + moved.aside.string() + ": " + failed.message());
}

}  // namespace

// ---- window -----------------------------------------------------------------------------------

void QuarrendApp::export_anvil_dialog() {
  // Prepares the window's state; it does nothing while an export runs or without a project. The
  // steps come from the project if it has any recorded, while destination, generator and version
  // come from the options that start_export_replacing saved. Calling it with the window open
  // replaces the edits made there.
  if (jobs.world_export || !project) return;
  ExportDialog d;
  d.world_name = project->name;
  if (project->export_steps) d.steps = *project->export_steps;
  if (options.export_path) d.dest = std::filesystem::path(*options.export_path);
  if (options.generator) d.generator = *options.generator;
  d.version = fx::version_row(options.export_version);
  dialogs.world_export = std::move(d);
}

// Edits the dialog state in place; nothing reaches the options or the project until an export
// starts. A project must be loaded, because the height range and the layer lists are read from it.
void QuarrendApp::draw_export_world_fields(ExportDialog& d) {
  ImGui::TextUnformatted(locale.get("dialog_export.world_name").str().c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(260.0f);
  text_field("##world_name", d.world_name);

  ImGui::TextUnformatted(locale.get("dialog_export.dest_path").str().c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted(d.dest ? utf8::lossy(d.dest->native()).c_str() : "");
  ImGui::SameLine();
  if (ImGui::Button(locale.get("dialog_export.browse").str().c_str())) {
    const std::filesystem::path start = d.dest ? *d.dest : fx::project_root();
    // If no folder comes back from the picker, the earlier destination stays.
    if (auto chosen = services->pick_folder(locale.get("file.export_folder_title").str(), start)) d.dest = *chosen;
  }

  ImGui::Separator();
  if (ImGui::BeginTable("export_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(locale.get("dialog_export.target_version").str().c_str());
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##version", std::string(fx::target_of(d.version).label()).c_str())) {
      for (uint8_t row = 0; row < core::worldgen::TargetVersion::kCount; ++row) {
        if (ImGui::Selectable(std::string(fx::target_of(row).label()).c_str(), row == d.version)) d.version = row;
      }
      ImGui::EndCombo();
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(locale.get("dialog_export.void_world").str().c_str());
    ImGui::TableNextColumn();
    draw_generator_menu(d.generator);
    // Looked up after the menu has run, because a choice there can replace the held alternative. A
    // pointer taken earlier could dangle, and this way the height row appears in the same frame as
    // the choice.
    if (auto* flat = std::get_if<WorldGenerator::Superflat>(&d.generator.kind)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(locale.get("dialog_export.surface_height").str().c_str());
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(200.0f);
      // The clamp flag applies the range to typed numbers too, not just to dragging. With a
      // project from -64 to 320, the field accepts -63 to 320.
      ImGui::DragInt("##surface_height", &flat->height, 1.0f, project->min_height + 1, project->max_height, "%d",
                     ImGuiSliderFlags_AlwaysClamp);
    }
    ImGui::EndTable();
  }
  if (auto* custom = std::get_if<WorldGenerator::Custom>(&d.generator.kind)) {
    ImGui::TextUnformatted(locale.get("dialog_export.flat_preset").str().c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(360.0f);
    text_field("##flat_preset", custom->layers);
    if (ImGui::SmallButton(locale.get("dialog_export.flat_preset_link").str().c_str())) {
      (void)services->open_with_desktop(std::string(fx::kFlatPresetPage));
    }
  }
  // Hiding the box does not clear the flag. start_export_replacing tests for an active sink again,
  // so a flag left on has no effect without one.
  if (node_graph.has_active_sink()) {
    ImGui::Checkbox(locale.get("dialog_export.apply_nodes").str().c_str(), &d.apply_nodes);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", locale.get("dialog_export.apply_nodes_hint").str().c_str());
  }

  ImGui::Separator();
  ImGui::TextUnformatted(locale.get("dialog_export.post_process").str().c_str());
  // Pairs each locale key with the address of its flag, so a checkbox writes straight into the
  // dialog's steps.
  const std::pair<const char*, bool*> switches[] = {
      {"dialog_export.vanilla_caves", &d.steps.vanilla_caves}, {"dialog_export.vanilla_ores", &d.steps.vanilla_ores},
      {"dialog_export.cactus", &d.steps.cactus},               {"dialog_export.grass_patches", &d.steps.grass_patches},
      {"dialog_export.flowers", &d.steps.flowers},             {"dialog_export.sugar_cane", &d.steps.sugar_cane},
      {"dialog_export.animals", &d.steps.animals}};
  for (const auto& [key, value] : switches) ImGui::Checkbox(locale.get(key).str().c_str(), value);
  name_checkboxes("dialog_export.feature_layers", project->feature_layers, d.steps.feature_layers);
  name_checkboxes("dialog_export.resource_layers", project->resource_layers, d.steps.resource_layers);
}

// The selection is a list of layer names, not of positions, so two layers with the same name are
// ticked and cleared together. An empty layer list draws nothing, not even its heading.
template <class Layers>
void QuarrendApp::name_checkboxes(const char* heading, const Layers& layers, std::vector<std::string>& selected) {
  if (layers.empty()) return;
  ImGui::TextUnformatted(locale.get(heading).str().c_str());
  ImGui::Indent();
  // The heading keeps equal layer names in the feature and resource lists apart for ImGui, and the
  // index below does the same for equal names within one list.
  ImGui::PushID(heading);
  for (size_t i = 0; i < layers.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    bool ticked = fx::name_listed(selected, layers[i].name);
    if (ImGui::Checkbox(layers[i].name.c_str(), &ticked)) fx::set_name_listed(selected, layers[i].name, ticked);
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::Unindent();
}

void QuarrendApp::draw_generator_menu(WorldGenerator& generator) {
  const fx::GeneratorLabel label = fx::generator_label(generator);
  // The label is either a locale key to look up or text to show as it stands; is_key tells which.
  const std::string shown = label.is_key ? locale.get(label.text).str() : std::string(label.text);
  // The position in this table is the kind number passed to generator_entry_selected and
  // choose_generator, so its order must match theirs.
  static constexpr const char* kEntries[fx::kGeneratorKinds] = {
      "dialog_export.void_world_option", "dialog_export.vanilla_option", "dialog_export.endless_ocean_option",
      "dialog_export.superflat_option", "dialog_export.custom_option"};
  ImGui::SetNextItemWidth(200.0f);
  // Unlike Begin and End for windows, EndCombo may be called only when BeginCombo returned true,
  // hence the early return.
  if (!ImGui::BeginCombo("##generator", shown.c_str())) return;
  for (size_t kind = 0; kind < fx::kGeneratorKinds; ++kind) {
    if (ImGui::Selectable(locale.get(kEntries[kind]).str().c_str(), fx::generator_entry_selected(generator, kind))) {
      fx::choose_generator(generator, kind);
    }
  }
  if (ImGui::BeginMenu(locale.get("dialog_export.presets_option").str().c_str())) {
    const auto* custom = std::get_if<WorldGenerator::Custom>(&generator.kind);
    for (const fx::FlatPresetEntry& preset : fx::kFlatPresets) {
      // A preset is just a Custom generator holding the preset's text. The tick compares the whole
      // text, so changing one character in the layers field removes it.
      const bool current = custom && custom->layers == preset.text;
      if (ImGui::MenuItem(std::string(preset.name).c_str(), nullptr, current)) {
        generator = WorldGenerator{WorldGenerator::Custom{std::string(preset.text)}};
      }
    }
    ImGui::EndMenu();
  }
  ImGui::EndCombo();
}

// Must be called only while dialogs.world_export is set, since it is dereferenced without a test.
void QuarrendApp::draw_export_dialog(AppHost&) {
  ExportDialog& d = *dialogs.world_export;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  // Button results are collected here and acted on after End, because both outcomes can destroy
  // the state that d refers to.
  bool export_pressed = false;
  bool cancel = false;
  const std::string title = locale.get("dialog_export.title").str() + "###export_world";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    draw_export_world_fields(d);
    // Runs after the fields, so the message and the footer match this frame's edits. The message
    // and the blocked flag are separate: the text is shown whenever there is one, but only blocked
    // is passed on to the footer.
    const fx::Validation check = fx::validate(d);
    if (check.message) {
      const std::string text = check.message_is_key ? locale.get(*check.message).str() : *check.message;
      ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().error.vec4());
      ImGui::TextWrapped("%s", text.c_str());
      ImGui::PopStyleColor();
    }
    const files::DialogKeys footer =
        files::dialog_footer(locale.get("dialog_export.export").str(), locale.get("dialog.cancel").str(), !check.blocked);
    export_pressed = footer.confirm;
    cancel = footer.cancel;
  }
  ImGui::End();
  // Export is tested first, so it wins if the window is also closed in the same frame.
  if (export_pressed) {
    press_export();
  } else if (cancel || !open) {
    dialogs.world_export.reset();
  }
}

// Either starts the export or raises the overwrite question. It validates again on its own,
// because answer_export_overwrite calls it too, after the user may have edited the window.
void QuarrendApp::press_export() {
  // While a question is open, a further press must not change the folder that was asked about.
  if (dialogs.export_overwrite_pending || !dialogs.world_export) return;
  if (fx::validate(*dialogs.world_export).blocked) return;
  // The dialog state is left in place here, so the window stays open behind the question.
  if (auto folder = fx::world_folder(*dialogs.world_export); folder && path_exists(*folder)) {
    dialogs.export_overwrite_pending = true;
    dialogs.export_overwrite_folder = *folder;
    return;
  }
  // The state is taken out and the window closed before the start, so a refused start does not
  // bring the window back.
  ExportDialog taken = std::move(*dialogs.world_export);
  dialogs.world_export.reset();
  start_export(std::move(taken));
}

// ---- overwrite question -----------------------------------------------------------------------

void QuarrendApp::draw_export_overwrite_dialog(AppHost&) {
  const std::string body = locale.get("dialog_export.overwrite_body").str();
  const std::optional<bool> answer = dialogs::modal_confirm(
      locale.get("dialog_export.overwrite_title").str(), [&] { ImGui::TextWrapped("%s", body.c_str()); },
      locale.get("dialog_export.overwrite_continue").str(), locale.get("dialog_export.overwrite_cancel").str());
  // No value means that the question is still waiting for an answer.
  if (answer) answer_export_overwrite(*answer);
}

void QuarrendApp::answer_export_overwrite(bool yes) {
  // Both fields are cleared before anything else. press_export below returns at once while the
  // pending flag is set, and it may store a new folder that a later reset would wipe.
  dialogs.export_overwrite_pending = false;
  const std::optional<std::filesystem::path> asked = std::exchange(dialogs.export_overwrite_folder, std::nullopt);
  // Declining leaves the export window open with its values.
  if (!yes || !dialogs.world_export) return;
  // The window stayed editable: a world name or destination changed meanwhile names another
  // folder, which gets its own question (or none when it does not exist).
  if (fx::world_folder(*dialogs.world_export) != asked) {
    press_export();
    return;
  }
  ExportDialog taken = std::move(*dialogs.world_export);
  dialogs.world_export.reset();
  (void)start_export_replacing(std::move(taken), asked ? set_aside(*asked) : std::nullopt);
}

// ---- start ------------------------------------------------------------------------------------

void QuarrendApp::start_export(ExportDialog dialog) { (void)start_export_replacing(std::move(dialog), std::nullopt); }

// Returns true once the worker is running. Until then this function is responsible for the moved
// folder, so an early return must go through refuse, which puts the old world back; at the end
// that duty passes to the ExportJob.
bool QuarrendApp::start_export_replacing(ExportDialog dialog, std::optional<SetAsideWorld> replaced) {
  // Works on replaced by reference, so it must not be called once replaced has been moved into the
  // job. Without a text it leaves the status line alone.
  auto refuse = [&](std::optional<std::string> status_text) {
    if (replaced) restore(*replaced);
    if (status_text) set_status(std::move(*status_text));
    return false;
  };
  if (!project) return refuse(std::nullopt);
  const std::string folder_name = fx::world_folder_name(dialog);
  // The steps are recorded in the project only if project_mut gives access to it; otherwise the
  // export still runs with the dialog's steps.
  if (core::TerrainProject* sole = project_mut()) sole->export_steps = dialog.steps;

  std::filesystem::path world_path;
  // A dry run needs no destination and saves no options. The base is the dialog's folder, else the
  // one from the options, else empty, which leaves the folder name alone as a relative path.
  if (dialog.dry_run) {
    std::filesystem::path base;
    if (dialog.dest) {
      base = *dialog.dest;
    } else if (options.export_path) {
      base = std::filesystem::path(*options.export_path);
    }
    world_path = base / folder_name;
  } else {
    if (!dialog.dest) return refuse(locale.get("dialog_export.empty_path").str());
    // Saved before the later checks, so the next export window offers these choices even if this
    // start is refused further down.
    options.export_path = dialog.dest->native();
    options.export_version = std::string(fx::version_text(dialog.version));
    options.generator = dialog.generator;
    options.save();
    world_path = *dialog.dest / folder_name;
  }

  // The graph travels as a copy: the bake runs in the thread, on a private copy of the project.
  const bool with_graph = dialog.apply_nodes && node_graph.has_active_sink();
  std::optional<core::NodeGraph> graph;
  if (with_graph) {
    // Comes before the clone, so that the worker's copy carries the synced inputs.
    sync_node_graph_inputs();
    graph = node_graph.clone();
  }
  const bool has_combined = project->stacks[core::index_of(core::LayerKind::Combined)].entries() > 0;
  // Both cases need a copy of the project: the fold makes one below, the graph bake makes one in
  // the worker.
  if ((with_graph || has_combined) && !can_copy_project()) return refuse(std::nullopt);
  // With neither a graph nor combined entries, the worker reads the shared project itself. With
  // combined entries alone it gets the folded copy made below. With a graph it gets the project
  // unfolded and replaces it with the result of baked_copy.
  SharedProject exported = project;
  if (!with_graph && has_combined) {
    // Folded here, in a copy, so the shared project is never changed under the interface.
    Result<core::TerrainProject> copy = project->clone();
    if (!copy) return refuse(locale.getf("status.export_failed", {copy.error().to_string()}));
    auto folded = std::make_shared<core::TerrainProject>(std::move(copy).value());
    if (Status ok = core::fold_combined_into_components(*folded); !ok) {
      return refuse(locale.getf("status.export_failed", {ok.error().to_string()}));
    }
    exported = std::move(folded);
  }

  const uint64_t total = fx::chunk_count(project->width, project->depth);
  std::optional<std::string> settings;
  // Must be built before the job's captures, which move the steps out of the dialog.
  if (dialog.from_agent) settings = fx::settings_line(dialog, with_graph);

  // Everything the worker uses is copied or moved into the lambda, so it touches no member of the
  // application. It is mutable because the bake replaces the captured project.
  Job<std::string> job = Job<std::string>::start(
      [steps = std::move(dialog.steps), world_path, folder_name, settings = std::move(settings),
       generator = dialog.generator, exported = std::move(exported), dry_run = dialog.dry_run,
       target = fx::target_of(dialog.version), graph = std::move(graph)](io::Progress& progress) mutable
      -> Result<std::string> {
        // Times the preparation, meaning the bake and the building of the config; the result goes
        // to export_anvil as setup_ms.
        const auto start = std::chrono::steady_clock::now();
        // The bake comes first, so the config, the export and the schematics report all work from
        // the baked project. A returned error ends the job and reaches step_export_job as its
        // outcome.
        if (graph) {
          Result<SharedProject> baked = fx::baked_copy(*exported, *graph);
          if (!baked) return std::move(baked).error();
          exported = std::move(baked).value();
        }
        Result<core::worldgen::WorldConfig> config =
            core::worldgen::WorldConfig::from_project_steps(*exported, steps, target);
        if (!config) return std::move(config).error();
        const auto setup_ms = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        Result<std::string> summary = io::anvil::export_anvil(*exported, *config, io::anvil::ExportSink(world_path),
                                                              folder_name, &progress.done, dry_run, generator, setup_ms);
        // Only an export from the agent has settings to append. They follow on new lines, so the
        // first line, which is what the status shows, stays that of the summary.
        if (!summary || !settings) return summary;
        return *summary + "\n" + *settings + "\n" + core::objects::schematics_report(*exported);
      });
  // The worker may already be running. It hands only the done counter to the export, so setting
  // the total here does not conflict with it.
  job.progress().total.store(total);
  // From here on, step_export_job decides whether the moved folder is deleted or brought back.
  jobs.world_export = ExportJob{std::move(job), folder_name, total, std::move(replaced)};
  return true;
}

// ---- job step ---------------------------------------------------------------------------------

void QuarrendApp::step_export_job(AppHost&) {
  // Needs a job in jobs.world_export and is meant to be called repeatedly: until the job finishes,
  // it only refreshes the progress and returns.
  ExportJob& running = *jobs.world_export;
  if (!running.job.finished()) {
    show_progress(running.job.progress(), locale.getf("dialog_export.exporting_progress", {running.world_name}));
    return;
  }
  status_progress_total = 0;
  // Taken out and the slot cleared before the outcome is handled, so a new export can be opened
  // again. The reference running must not be used after this.
  ExportJob job = std::move(running);
  jobs.world_export.reset();
  JobOutcome<std::string> outcome = job.job.join();
  if (auto* summary = std::get_if<std::string>(&outcome)) {
    // The old world is deleted only here, after a summary has proved that the export finished
    // without an error.
    if (job.replaced) discard(*job.replaced);
    set_status(fx::first_line(*summary));
    // The agent gets the whole summary, with any appended settings and report, while the status
    // shows just the first line.
    mcp_job_done(McpJob::Export, mcp_ok(*summary));
    return;
  }
  // Reached by a reported error as well as by a worker that ended without any result; both bring
  // the old world back before the failure is announced.
  if (job.replaced) restore(*job.replaced);
  const std::string text = std::holds_alternative<Error>(outcome)
                               ? locale.getf("status.export_failed", {outcome_error_text(outcome)})
                               : locale.get("status.export_failed_panic").str();
  set_status(text);
  // For a reported error the agent gets the bare error text, without the localized sentence shown
  // in the status. In the other case both get the same text.
  mcp_job_done(McpJob::Export, std::holds_alternative<Error>(outcome) ? outcome_error_text(outcome) : text);
}

}  // namespace quarrend::app

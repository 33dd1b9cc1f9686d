// WorldPainter import: a window choosing what to take over, a worker running the reader, and the
// completion that adopts the new project, shows the report of what was imported and skipped, and
// answers an agent call waiting for it.
#include <imgui.h>

#include <string>
#include <utility>

#include "app/agent/mcp_call.hpp"
#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "core/platform/log.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app {
namespace {

namespace wp = io::worldpainter;

// Caps only the list in the report window. With 15 warnings the report shows the first 12 and a
// closing line that counts the other 3, while the summary line still gives 15.
constexpr size_t kListedWarnings = 12;

// The wording for an object that was left out, which wp_warning_text inserts into its own
// sentence. The switch has no default, so compilers can warn when a new kind lacks a case; a value
// outside the enum gives an empty text.
std::string object_error_text(const localization::Locale& locale, const wp::ObjectError& e) {
  using K = wp::ObjectErrorKind;
  switch (e.kind) {
    case K::Unreadable: return locale.get("dialog_wp.err_object_unreadable").str();
    case K::Format: return locale.getf("dialog_wp.err_object_format", {e.format});
    case K::PaletteMissing: return locale.get("dialog_wp.err_object_palette_missing").str();
    case K::PaletteUnreadable: return locale.get("dialog_wp.err_object_palette_unreadable").str();
    case K::PaletteEmpty: return locale.get("dialog_wp.err_object_palette_empty").str();
    case K::BlocksMissing: return locale.get("dialog_wp.err_object_blocks_missing").str();
    case K::BlocksUnreadable: return locale.get("dialog_wp.err_object_blocks_unreadable").str();
    case K::BlocksTruncated: return locale.get("dialog_wp.err_object_blocks_truncated").str();
    case K::ZeroDims: return locale.get("dialog_wp.err_object_zero_dims").str();
    case K::TooBig:
      return locale.getf("dialog_wp.err_object_too_big", {std::to_string(e.size[0]), std::to_string(e.size[1]),
                                                          std::to_string(e.size[2])});
    case K::NoBlock: return locale.get("dialog_wp.err_object_no_block").str();
  }
  return {};
}

}  // namespace

// Keeps the extension: "/maps/Island.world" gives "Island.world". A path ending in a slash has no
// file name, and that case, like a name that is not UTF-8, gives "world", so the dialog and status
// lines always have text to show.
std::string wp_world_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.empty() || !utf8::is_valid(name) ? std::string("world") : name;
}

// Which fields of the warning matter depends on its kind: the count is used by the two biome kinds
// alone, and ObjectIgnored takes its reason from the nested object error.
std::string wp_warning_text(const localization::Locale& locale, const wp::ImportWarning& w) {
  using K = wp::WarningKind;
  const std::string count = std::to_string(w.count);
  switch (w.kind) {
    case K::TerrainLimit: return locale.get("dialog_wp.warn_terrain_limit").str();
    case K::BiomeDropped: return locale.getf("dialog_wp.warn_biome_dropped", {count});
    case K::BiomeCustomFallback: return locale.getf("dialog_wp.warn_biome_custom_fallback", {count});
    case K::CoverLimit: return locale.getf("dialog_wp.warn_cover_limit", {w.name});
    case K::SchematicLimit: return locale.getf("dialog_wp.warn_schematic_limit", {w.name});
    case K::SchematicSave: return locale.getf("dialog_wp.warn_schematic_save", {w.name, w.detail});
    case K::SchematicEmpty: return locale.getf("dialog_wp.warn_schematic_empty", {w.name});
    case K::DimensionIgnored: return locale.getf("dialog_wp.warn_dimension_ignored", {w.name});
    case K::LayerUnsupported: return locale.getf("dialog_wp.warn_layer_unsupported", {w.name, w.detail});
    case K::ObjectIgnored: return locale.getf("dialog_wp.warn_object_ignored", {object_error_text(locale, w.object)});
  }
  return {};
}

// The reply for an agent call, in fixed English whatever the locale; the user sees wp_report_text
// instead.
std::string wp_summary_line(const std::string& name, const wp::WpImportResult& r) {
  return name + " imported as a new project (WorldPainter " + r.version + "): " + std::to_string(r.materials) +
         " material(s), " + std::to_string(r.ground_covers) + " cover(s), " + std::to_string(r.object_layers) +
         " object layer(s), " + std::to_string(r.stored_schematics.size()) + " schematic(s) stored in the library, " +
         std::to_string(r.biomes) + " biome(s), " + std::to_string(r.warnings.size()) + " warning(s).";
}

// Reads the project's name from the result, so it must run before the project is moved out of it.
std::string wp_report_text(const localization::Locale& locale, const wp::WpImportResult& r) {
  std::string text = locale.getf("dialog_wp.report_world", {r.project.name});
  // The break goes before each added line, so the text never ends in one, and an empty argument
  // leaves a blank line between the counts and the warnings.
  auto line = [&text](const std::string& next) { text += "\n" + next; };
  if (!r.version.empty()) line(locale.getf("dialog_wp.report_version", {r.version}));
  line(locale.getf("dialog_wp.report_counts", {std::to_string(r.materials), std::to_string(r.ground_covers),
                                               std::to_string(r.object_layers),
                                               std::to_string(r.stored_schematics.size())}));
  if (r.biomes != 0) line(locale.getf("dialog_wp.report_biomes", {std::to_string(r.biomes)}));
  if (r.annotations) line(locale.get("dialog_wp.report_annotations").str());
  if (r.warnings.empty()) return text;
  line("");
  line(locale.get("dialog_wp.report_skipped").str());
  for (size_t i = 0; i < r.warnings.size() && i < kListedWarnings; ++i) {
    line("\u2022 " + wp_warning_text(locale, r.warnings[i]));
  }
  if (r.warnings.size() > kListedWarnings) {
    line(locale.getf("dialog_wp.report_more", {std::to_string(r.warnings.size() - kListedWarnings)}));
  }
  return text;
}

void QuarrendApp::pick_worldpainter_world() {
  // Checked before the picker opens, so that nobody chooses a file for nothing.
  // open_wp_import_dialog checks again because a dropped world reaches it without passing here.
  if (jobs.wp_import) return;
  const platform::FileFilter filter{locale.get("file.filter_worldpainter").str(), {"world"}};
  if (auto path = services->pick_open_file(locale.get("menu.import_worldpainter").str(), {filter})) {
    open_wp_import_dialog(*path);
  }
}

void QuarrendApp::open_wp_import_dialog(const std::filesystem::path& path) {
  if (jobs.wp_import) return;
  // Replaces a dialog that is already open, and its options start again from their defaults.
  dialogs.wp_import = WpImportDialog{path, wp_world_name(path), {}};
}

void QuarrendApp::start_wp_import(const WpImportDialog& request) {
  // Shared between the job slot and the worker, so the counters outlive whichever side lets go
  // first. The reader reports here, and the progress object that Job passes in stays unused.
  auto progress = std::make_shared<wp::ProgressInner>();
  WpImportJob job;
  job.name = request.name;
  job.progress = progress;
  // The worker gets its own copies of the reader, path and options, so it touches no application
  // state while the UI thread goes on.
  job.job = Job<std::shared_ptr<wp::WpImportResult>>::start(
      [reader = wp_reader, path = request.path, options = request.options,
       progress](io::Progress&) -> Result<std::shared_ptr<wp::WpImportResult>> {
        Result<wp::WpImportResult> r = reader(path, options, *progress);
        if (!r) return std::move(r).error();
        return std::make_shared<wp::WpImportResult>(std::move(*r));
      });
  // A job already in the slot is dropped unjoined: its result is never adopted.
  jobs.wp_import = std::move(job);
}

// Needs a job in the slot, which is dereferenced unchecked. While the worker runs, a call only
// copies its progress to the status bar; the first call after it has finished takes the result.
void QuarrendApp::step_wp_import_job(AppHost&) {
  WpImportJob& running = *jobs.wp_import;
  if (!running.job.finished()) {
    status_progress_done = running.progress->done.load();
    // At least 1, because the total may still be 0 before the reader has set it, and 0 is the
    // value written below once the import is over.
    status_progress_total = std::max<uint64_t>(running.progress->total.load(), 1);
    const uint8_t stage = running.progress->stage.load();
    const char* key = stage == 0 ? "status.wp_reading" : stage == 1 ? "status.wp_parsing" : "status.wp_converting";
    status_progress_label = locale.getf(key, {running.name});
    return;
  }
  status_progress_total = 0;
  // The job leaves the slot before its result is handled, so every outcome below leaves the slot
  // free for another import. The reference taken above is dead after the reset.
  WpImportJob job = std::move(running);
  jobs.wp_import.reset();
  JobOutcome<std::shared_ptr<wp::WpImportResult>> outcome = job.job.join();
  // A crash, an error and a success each end in mcp_job_done, so a waiting agent call is answered
  // in all three cases.
  if (std::holds_alternative<JobPanicked>(outcome)) {
    set_status(locale.get("status.wp_import_panic").str());
    mcp_job_done(McpJob::WorldImport, McpReply{std::string("The WorldPainter import crashed.")});
    return;
  }
  if (const Error* e = std::get_if<Error>(&outcome)) {
    set_status(locale.getf("status.wp_import_failed", {e->to_string()}));
    mcp_job_done(McpJob::WorldImport, McpReply{"WorldPainter import failed: " + e->to_string()});
    return;
  }
  wp::WpImportResult& result = *std::get<std::shared_ptr<wp::WpImportResult>>(outcome);
  // Both texts are built while the result is still whole, since adoption moves the project out of
  // it.
  const std::string summary = wp_summary_line(job.name, result);
  std::string report = wp_report_text(locale, result);
  adopt_new_project(std::make_shared<core::TerrainProject>(std::move(result.project)));
  // Must follow the adoption, which clears this flag. The new project has no file yet, so the
  // unsaved-changes guard has to ask before it is replaced.
  dirty = true;
  // The library window that would be rescanned for stored schematics does not exist yet.
  set_status(locale.getf("status.wp_imported", {job.name}));
  message = Message{locale.get("dialog_wp.report_title").str(), std::move(report)};
  mcp_job_done(McpJob::WorldImport, mcp_ok(summary));
}

// Needs an open dialog in the slot. The buttons only set flags, which are acted on after End,
// because both answers destroy the dialog that the widgets are bound to.
void QuarrendApp::draw_wp_import_dialog(AppHost&) {
  WpImportDialog& d = *dialogs.wp_import;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Centred only when it appears, so the user can move it afterwards. 190 is half the fixed width
  // of 380: a work area 1600 wide starting at 0 puts the left edge at 610. The height fits the
  // content, so 140 is a fixed offset.
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 190.0f,
                                 vp->WorkPos.y + vp->WorkSize.y * 0.5f - 140.0f),
                          ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(380.0f, 0.0f), ImGuiCond_Always);
  bool open = true;
  bool import = false;
  bool cancel = false;
  // ImGui takes the window's identity from the part after "###" alone, so a title in another
  // language is still the same window.
  const std::string title = locale.get("dialog_wp.title").str() + "###wp_import";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextColored(theme::tk().warning.vec4(), "%s", locale.get("dialog_wp.experimental").str().c_str());
    ImGui::TextWrapped("%s", locale.get("dialog_wp.details").str().c_str());
    ImGui::Dummy(ImVec2(0, 6));
    // Drawn unformatted, so a percent sign in a file name is shown as it is.
    ImGui::TextUnformatted(d.name.c_str());
    ImGui::TextWrapped("%s", locale.get("dialog_wp.new_project").str().c_str());
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextUnformatted(locale.get("dialog_wp.what_to_import").str().c_str());
    ImGui::Checkbox(locale.get("dialog_wp.materials").str().c_str(), &d.options.materials);
    ImGui::Checkbox(locale.get("dialog_wp.ground_covers").str().c_str(), &d.options.ground_covers);
    ImGui::Checkbox(locale.get("dialog_wp.objects").str().c_str(), &d.options.objects);
    // Asks about the item drawn last, so it has to stay directly after the objects checkbox.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", locale.get("dialog_wp.objects_hint").str().c_str());
    ImGui::Checkbox(locale.get("dialog_wp.annotations").str().c_str(), &d.options.annotations);
    ImGui::Checkbox(locale.get("dialog_wp.biomes").str().c_str(), &d.options.biomes);
    import = ImGui::Button(locale.get("dialog_wp.import").str().c_str());
    ImGui::SameLine();
    cancel = ImGui::Button(locale.get("dialog.cancel").str().c_str());
  }
  ImGui::End();
  if (import) {
    // Moved out first, because the reset destroys the dialog that d refers to.
    const WpImportDialog request = std::move(d);
    dialogs.wp_import.reset();
    start_wp_import(request);
    return;
  }
  if (cancel || !open) dialogs.wp_import.reset();
}

}  // namespace quarrend::app

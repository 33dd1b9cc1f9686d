// The heightmap export window (export_heightmap_window.hpp).
#include "app/windows/export_heightmap/export_heightmap_window.hpp"

#include <imgui.h>

#include <string>
#include <utility>

#include "app/windows/export_heightmap/export_heightmap_model.hpp"
#include "app/windows/export_world/export_model.hpp"
#include "app/kit/shell/project_files.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"
#include "io/export/heightmap.hpp"

namespace quarrend::app::export_heightmap {
namespace {

std::string input_text(const char* id, const std::string& value) {
  char buffer[512] = {};
  value.copy(buffer, sizeof buffer - 1);
  ImGui::InputText(id, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

void open(std::optional<ExportHeightmapDialog>& dialog, const AppContext& ctx) {
  ExportHeightmapDialog d;
  d.file_name = files::sanitize_folder_name(ctx.project ? ctx.project->name : std::string()) + ".png";
  if (ctx.options.heightmap_path) {
    d.dest = std::filesystem::path(*ctx.options.heightmap_path);
  } else if (ctx.options.export_path) {
    d.dest = std::filesystem::path(*ctx.options.export_path);
  }
  dialog = std::move(d);
}

namespace {

// The outcome of a finished export taken in: the folder remembered after a written file.
void report(AppContext& ctx, const std::filesystem::path& dest, const std::filesystem::path& target,
            const Result<std::pair<float, float>>& written) {
  if (!written) {
    ctx.set_status(ctx.locale.getf("status.heightmap_export_failed", {written.error().to_string()}));
    return;
  }
  ctx.options.heightmap_path = dest.string();
  ctx.options.save();
  ctx.set_status(ctx.locale.getf("status.heightmap_exported",
                                 {utf8::lossy(target.string()), altitude_text(written->first, written->second)}));
}

// Writes the PNG a band at a time, whole or not at all (a failed write leaves the file it would
// replace as it was); the altitudes of grey 0 and grey 65535. Touches only the project and
// `progress`: any thread.
Result<std::pair<float, float>> write_heightmap(const core::TerrainProject& project,
                                                const io::heightmap::HeightmapOptions& options,
                                                const std::filesystem::path& target,
                                                io::Progress* progress = nullptr) {
  Result<io::heightmap::HeightmapRange> written =
      io::heightmap::write_project_heightmap(project, options, target, {.progress = progress});
  if (!written) return std::move(written).error();
  return std::pair{written->lo, written->hi};
}

}  // namespace

void export_now(AppContext& ctx, ExportHeightmapDialog d, uint64_t in_call_cells) {
  if (!ctx.project || !d.dest) return;
  // One export at a time: the running one keeps its share of the map until it is taken in, and
  // the user is told why this one wrote nothing.
  if (ctx.jobs.heightmap_export) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  if (!ctx.before_project_job()) return;
  const std::filesystem::path target = *d.dest / heightmap_file_name(d.file_name);
  const io::heightmap::HeightmapOptions options{.water_as_elevation = d.water_as_elevation, .normalize = d.normalize};
  if (ctx.project->cells() <= in_call_cells) {
    report(ctx, *d.dest, target, write_heightmap(*ctx.project, options, target));
    return;
  }
  ctx.jobs.heightmap_export = HeightmapExportJob{
      Job<std::pair<float, float>>::start(
          [project = std::shared_ptr<const core::TerrainProject>(ctx.project), options,
           target](io::Progress& progress) -> Result<std::pair<float, float>> {
            return write_heightmap(*project, options, target, &progress);
          }),
      target, *d.dest};
}

void step_job(AppContext& ctx) {
  HeightmapExportJob& running = *ctx.jobs.heightmap_export;
  if (!running.job.finished()) {
    ctx.show_progress(running.job.progress(), ctx.locale.get("progress.exporting_heightmap").str());
    return;
  }
  JobOutcome<std::pair<float, float>> outcome = running.job.join();
  const HeightmapExportJob done = std::move(running);
  ctx.jobs.heightmap_export.reset();
  ctx.status_progress_total = 0;
  if (auto* altitudes = std::get_if<std::pair<float, float>>(&outcome)) {
    report(ctx, done.dest, done.target, *altitudes);
  } else {
    report(ctx, done.dest, done.target, Error::other(outcome_error_text(outcome)));
  }
}

void draw_window(std::optional<ExportHeightmapDialog>& dialog, AppContext& ctx) {
  ExportHeightmapDialog& d = *dialog;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  files::DialogKeys clicked;
  const std::string title = ctx.locale.get("dialog_heightmap_export.title").str() + "###heightmap_export";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(ctx.locale.get("dialog_heightmap_export.file_name").str().c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(260.0f);
    d.file_name = input_text("##hm_name", d.file_name);

    ImGui::TextUnformatted(ctx.locale.get("dialog_heightmap_export.dest_path").str().c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(d.dest ? d.dest->string().c_str() : "");
    ImGui::SameLine();
    if (ImGui::Button(ctx.locale.get("dialog_heightmap_export.browse").str().c_str())) {
      const std::filesystem::path start = export_world::folder_picker_start(d.dest);
      // The answer may come frames later: it fills the form only while the form is still open.
      (void)ctx.services->pick_folder_later(ctx.locale.get("dialog_heightmap_export.folder_title").str(), start,
                                            [&dialog](std::optional<std::filesystem::path> chosen) {
                                              if (chosen && dialog) dialog->dest = std::move(*chosen);
                                            });
    }

    ImGui::Separator();
    ImGui::Checkbox(ctx.locale.get("dialog_heightmap_export.water_as_elevation").str().c_str(), &d.water_as_elevation);
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s", ctx.locale.get("dialog_heightmap_export.water_as_elevation_hint").str().c_str());
    }
    ImGui::Checkbox(ctx.locale.get("dialog_heightmap_export.normalize").str().c_str(), &d.normalize);
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s", ctx.locale.get("dialog_heightmap_export.normalize_hint").str().c_str());
    }

    const std::optional<std::string_view> problem = heightmap_dialog_problem(d);
    if (problem) ImGui::TextColored(theme::tk().error.vec4(), "%s", ctx.locale.get(*problem).str().c_str());
    clicked = files::dialog_footer(ctx.locale.get("dialog_heightmap_export.export").str(),
                                   ctx.locale.get("dialog.cancel").str(), !problem);
  }
  ImGui::End();
  if (clicked.confirm) {
    ExportHeightmapDialog taken = std::move(*dialog);
    dialog.reset();
    export_now(ctx, std::move(taken));
    return;
  }
  if (clicked.cancel || !open) dialog.reset();
}

}  // namespace quarrend::app::export_heightmap

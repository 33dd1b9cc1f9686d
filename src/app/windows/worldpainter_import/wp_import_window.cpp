// The WorldPainter import window and its job (wp_import_window.hpp).
#include "app/windows/worldpainter_import/wp_import_window.hpp"

#include <imgui.h>

#include <string>
#include <utility>

#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/windows/worldpainter_import/wp_import_model.hpp"

namespace quarrend::app::worldpainter_import {

namespace wp = io::worldpainter;

void pick_world(std::optional<WpImportDialog>& dialog, AppContext& ctx) {
  if (ctx.jobs.wp_import) return;
  const platform::FileFilter filter{ctx.locale.get("file.filter_worldpainter").str(), {"world"}};
  // `open` refuses an answer that comes while an import started meanwhile runs.
  (void)ctx.services->pick_open_file_later(ctx.locale.get("menu.import_worldpainter").str(), {filter},
                                           [&dialog, &ctx](std::optional<std::filesystem::path> path) {
                                             if (path) open(dialog, ctx, *path);
                                           });
}

void open(std::optional<WpImportDialog>& dialog, AppContext& ctx, const std::filesystem::path& path) {
  if (ctx.jobs.wp_import) return;
  dialog = WpImportDialog{path, wp_world_name(path), {}};
}

void start(AppContext& ctx, const WpReader& reader, const WpImportDialog& request) {
  auto progress = std::make_shared<wp::ProgressInner>();
  WpImportJob job;
  job.name = request.name;
  job.progress = progress;
  job.job = Job<std::shared_ptr<wp::WpImportResult>>::start(
      [reader, path = request.path, options = request.options,
       progress](io::Progress&) -> Result<std::shared_ptr<wp::WpImportResult>> {
        Result<wp::WpImportResult> r = reader(path, options, *progress);
        if (!r) return std::move(r).error();
        return std::make_shared<wp::WpImportResult>(std::move(*r));
      });
  // A job already in the slot is dropped unjoined: its result is never adopted.
  ctx.jobs.wp_import = std::move(job);
}

std::optional<McpReply> step_job(AppContext& ctx, const AdoptProject& adopt) {
  WpImportJob& running = *ctx.jobs.wp_import;
  if (!running.job.finished()) {
    ctx.status_progress_done = running.progress->done.load();
    ctx.status_progress_total = std::max<uint64_t>(running.progress->total.load(), 1);
    const uint8_t stage = running.progress->stage.load();
    const char* key = stage == 0 ? "status.wp_reading" : stage == 1 ? "status.wp_parsing" : "status.wp_converting";
    ctx.status_progress_label = ctx.locale.getf(key, {running.name});
    return std::nullopt;
  }
  ctx.status_progress_total = 0;
  WpImportJob job = std::move(running);
  ctx.jobs.wp_import.reset();
  JobOutcome<std::shared_ptr<wp::WpImportResult>> outcome = job.job.join();
  if (std::holds_alternative<JobPanicked>(outcome)) {
    ctx.set_status(ctx.locale.get("status.wp_import_panic").str());
    return McpReply{std::string("The WorldPainter import crashed.")};
  }
  if (const Error* e = std::get_if<Error>(&outcome)) {
    ctx.set_status(ctx.locale.getf("status.wp_import_failed", {e->to_string()}));
    return McpReply{"WorldPainter import failed: " + wp_agent_error(e->to_string())};
  }
  wp::WpImportResult& result = *std::get<std::shared_ptr<wp::WpImportResult>>(outcome);
  const std::string summary = wp_summary_line(job.name, result);
  std::string report = wp_report_text(ctx.locale, result);
  adopt(std::make_shared<core::TerrainProject>(std::move(result.project)));
  ctx.dirty = true;
  // The library window that would be rescanned for stored schematics does not exist yet.
  ctx.set_status(ctx.locale.getf("status.wp_imported", {job.name}));
  ctx.message = Message{ctx.locale.get("dialog_wp.report_title").str(), std::move(report)};
  return mcp_ok(summary);
}

std::optional<WpImportDialog> draw_window(std::optional<WpImportDialog>& dialog, const AppContext& ctx) {
  WpImportDialog& d = *dialog;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 190.0f,
                                 vp->WorkPos.y + vp->WorkSize.y * 0.5f - 140.0f),
                          ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(380.0f, 0.0f), ImGuiCond_Always);
  bool open = true;
  bool import = false;
  bool cancel = false;
  const std::string title = ctx.locale.get("dialog_wp.title").str() + "###wp_import";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextColored(theme::tk().warning.vec4(), "%s", ctx.locale.get("dialog_wp.experimental").str().c_str());
    ImGui::TextWrapped("%s", ctx.locale.get("dialog_wp.details").str().c_str());
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextUnformatted(d.name.c_str());
    ImGui::TextWrapped("%s", ctx.locale.get("dialog_wp.new_project").str().c_str());
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextUnformatted(ctx.locale.get("dialog_wp.what_to_import").str().c_str());
    ImGui::Checkbox(ctx.locale.get("dialog_wp.materials").str().c_str(), &d.options.materials);
    ImGui::Checkbox(ctx.locale.get("dialog_wp.ground_covers").str().c_str(), &d.options.ground_covers);
    ImGui::Checkbox(ctx.locale.get("dialog_wp.objects").str().c_str(), &d.options.objects);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ctx.locale.get("dialog_wp.objects_hint").str().c_str());
    ImGui::Checkbox(ctx.locale.get("dialog_wp.annotations").str().c_str(), &d.options.annotations);
    ImGui::Checkbox(ctx.locale.get("dialog_wp.biomes").str().c_str(), &d.options.biomes);
    const std::string import_label = ctx.locale.get("dialog_wp.import").str();
    import = widgets::named_item(ImGui::Button(import_label.c_str()), import_label);
    ImGui::SameLine();
    cancel = ImGui::Button(ctx.locale.get("dialog.cancel").str().c_str());
  }
  ImGui::End();
  if (import) {
    WpImportDialog request = std::move(d);
    dialog.reset();
    return request;
  }
  if (cancel || !open) dialog.reset();
  return std::nullopt;
}

}  // namespace quarrend::app::worldpainter_import

// The heightmap export window: a file name, a destination folder and the encoder's two switches;
// Export encodes and writes at once on this thread (no job, no progress display) and remembers
// the folder only after a successful write.
#include <imgui.h>

#include <cmath>
#include <string>
#include <utility>

#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "app/export_world/export_model.hpp"
#include "app/shell/project_files.hpp"
#include "core/numeric.hpp"
#include "core/platform/file.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"
#include "io/export/heightmap.hpp"

namespace quarrend::app {
namespace {

bool ends_with_png(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

std::string input_text(const char* id, const std::string& value) {
  char buffer[512] = {};
  value.copy(buffer, sizeof buffer - 1);
  ImGui::InputText(id, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

std::string heightmap_file_name(std::string_view typed) {
  std::string name = files::sanitize_folder_name(typed);
  if (!ends_with_png(name)) name += ".png";
  return name;
}

std::optional<std::string_view> heightmap_dialog_problem(const ExportHeightmapDialog& d) {
  if (core::trim_unicode_space(d.file_name).empty()) return "dialog_heightmap_export.empty_name";
  if (!d.dest) return "dialog_heightmap_export.empty_path";
  return std::nullopt;
}

std::string altitude_text(float lo, float hi) {
  return std::to_string(core::saturating_cast<int32_t>(std::floor(lo))) + ".." +
         std::to_string(core::saturating_cast<int32_t>(std::ceil(hi)));
}

void QuarrendApp::export_heightmap_dialog() {
  ExportHeightmapDialog d;
  d.file_name = files::sanitize_folder_name(project ? project->name : std::string()) + ".png";
  if (options.heightmap_path) {
    d.dest = std::filesystem::path(*options.heightmap_path);
  } else if (options.export_path) {
    d.dest = std::filesystem::path(*options.export_path);
  }
  dialogs.heightmap_export = std::move(d);
}

void QuarrendApp::export_heightmap_now(ExportHeightmapDialog d) {
  if (!project || !d.dest) return;
  Result<io::heightmap::EncodedHeightmap> encoded = io::heightmap::encode_project_heightmap(
      *project, {.water_as_elevation = d.water_as_elevation, .normalize = d.normalize});
  if (!encoded) {
    set_status(locale.getf("status.heightmap_export_failed", {encoded.error().to_string()}));
    return;
  }
  const std::filesystem::path target = *d.dest / heightmap_file_name(d.file_name);
  const std::string altitudes = altitude_text(encoded->lo, encoded->hi);
  if (Status written = io::write_file_atomic(target, encoded->png); !written) {
    set_status(locale.getf("status.heightmap_export_failed", {written.error().message()}));
    return;
  }
  options.heightmap_path = d.dest->string();
  options.save();
  set_status(locale.getf("status.heightmap_exported", {utf8::lossy(target.string()), altitudes}));
}

void QuarrendApp::draw_export_heightmap_dialog(AppHost&) {
  ExportHeightmapDialog& d = *dialogs.heightmap_export;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool open = true;
  files::DialogKeys clicked;
  const std::string title = locale.get("dialog_heightmap_export.title").str() + "###heightmap_export";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(locale.get("dialog_heightmap_export.file_name").str().c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(260.0f);
    d.file_name = input_text("##hm_name", d.file_name);

    ImGui::TextUnformatted(locale.get("dialog_heightmap_export.dest_path").str().c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(d.dest ? d.dest->string().c_str() : "");
    ImGui::SameLine();
    if (ImGui::Button(locale.get("dialog_heightmap_export.browse").str().c_str())) {
      const std::filesystem::path start = d.dest ? *d.dest : export_world::project_root();
      if (auto chosen = services->pick_folder(locale.get("dialog_heightmap_export.folder_title").str(), start)) {
        d.dest = std::move(*chosen);
      }
    }

    ImGui::Separator();
    ImGui::Checkbox(locale.get("dialog_heightmap_export.water_as_elevation").str().c_str(), &d.water_as_elevation);
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s", locale.get("dialog_heightmap_export.water_as_elevation_hint").str().c_str());
    }
    ImGui::Checkbox(locale.get("dialog_heightmap_export.normalize").str().c_str(), &d.normalize);
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s", locale.get("dialog_heightmap_export.normalize_hint").str().c_str());
    }

    const std::optional<std::string_view> problem = heightmap_dialog_problem(d);
    if (problem) ImGui::TextColored(theme::tk().error.vec4(), "%s", locale.get(*problem).str().c_str());
    clicked = files::dialog_footer(locale.get("dialog_heightmap_export.export").str(),
                                   locale.get("dialog.cancel").str(), !problem);
  }
  ImGui::End();
  if (clicked.confirm) {
    ExportHeightmapDialog taken = std::move(*dialogs.heightmap_export);
    dialogs.heightmap_export.reset();
    export_heightmap_now(std::move(taken));
    return;
  }
  if (clicked.cancel || !open) dialogs.heightmap_export.reset();
}

}  // namespace quarrend::app

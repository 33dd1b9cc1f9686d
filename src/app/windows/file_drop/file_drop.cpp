// Files dropped on the main window (file_drop.hpp).
#include "app/windows/file_drop/file_drop.hpp"

#include <imgui.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "app/kit/layer_exchange/layer_exchange.hpp"
#include "app/panels/layers_editors/schematic_import.hpp"
#include "app/windows/posterize/posterize_window.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/text/utf8.hpp"
#include "io/import/schematic/load_any.hpp"

namespace quarrend::app::file_drop {
namespace {

enum class DropKind : uint8_t { Ignored, Project, LayerFile, Jar, Schematic, World, Picture };

DropKind drop_kind(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext.size() < 2 || !utf8::is_valid(ext)) return DropKind::Ignored;
  std::string e = ext.substr(1);
  for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (e == "quarrend") return DropKind::Project;
  if (e == "quarrendl") return DropKind::LayerFile;
  if (e == "jar") return DropKind::Jar;
  for (const std::string& schematic : io::schems::supported_extensions()) {
    if (e == schematic) return DropKind::Schematic;
  }
  if (e == "world") return DropKind::World;
  for (const char* picture : {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif"}) {
    if (e == picture) return DropKind::Picture;
  }
  return DropKind::Ignored;
}

// The file's stem when it is valid UTF-8 and not empty, else `fallback`.
std::string stem_or(const std::filesystem::path& path, const char* fallback) {
  const std::string stem = path.stem().string();
  return stem.empty() || !utf8::is_valid(stem) ? std::string(fallback) : stem;
}

}  // namespace

void route(const std::vector<std::filesystem::path>& paths, AppContext& ctx,
           std::optional<std::filesystem::path>& dropped_image, const DropTargets& targets) {
  for (const std::filesystem::path& path : paths) {
    switch (drop_kind(path)) {
      case DropKind::Ignored:
        break;
      case DropKind::Project:
        targets.open_project(path);
        break;
      case DropKind::World:
        targets.open_world(path);
        break;
      case DropKind::Jar:
        targets.import_jar(path);
        break;
      case DropKind::Picture:
        dropped_image = path;
        break;
      case DropKind::LayerFile: {
        Result<core::ExportedLayer> layer = targets.layer_files.load_layer(path);
        if (!layer) {
          ctx.set_status(ctx.locale.getf("status.layer_import_failed", {layer.error().to_string()}));
          break;
        }
        if (layer_exchange::has_layer_named(ctx, *layer)) {
          ctx.set_status(ctx.locale.getf("status.layer_exists", {stem_or(path, "?")}));
          break;
        }
        if (layer_exchange::add_imported_layer(ctx, std::move(*layer))) {
          ctx.dirty = true;
          ctx.set_status(ctx.locale.getf("status.layer_dropped", {stem_or(path, "layer")}));
        }
        break;
      }
      case DropKind::Schematic: {
        Result<core::Schematic> schem = targets.schematic_loader(path);
        if (!schem) {
          ctx.set_status(ctx.locale.getf("status.schem_error", {schem.error().to_string()}));
          break;
        }
        core::TerrainProject* p = ctx.project_mut();
        if (!p) break;  // a job holds the project: the schematic is dropped without a word
        core::ObjectLayer layer;
        layer.name = "Schematic " + std::to_string(p->object_layers.size() + 1);
        layer.color = core::Rgb{90, 140, 200};
        layer.density = 0.5f;
        layer.random_rotation = false;
        layer.schematics.push_back(layers_editors::imported_entry(path, std::move(*schem)));
        ctx.set_status(layers_editors::imported_status(ctx, layer.schematics.back()));
        p->object_layers.push_back(std::move(layer));
        p->object_order.push_back(p->object_layers.size() - 1);
        ctx.layers_changed = true;
        ctx.dirty = true;
        break;
      }
    }
  }
}

void answer_picture(DroppedImageChoice choice, AppContext& ctx, std::optional<std::filesystem::path>& dropped_image,
                    std::optional<PosterizeDialog>& posterize, const DropTargets& targets) {
  if (!dropped_image || choice == DroppedImageChoice::None) return;
  const std::filesystem::path path = std::move(*dropped_image);
  dropped_image.reset();
  if (choice == DroppedImageChoice::Heightmap) {
    targets.import_heightmap(path);
    return;
  }
  if (choice != DroppedImageChoice::Colormap) return;
  app::posterize::open_picture(ctx, posterize, path);
}

DroppedImageChoice draw_picture_question(const std::filesystem::path& picture, const AppContext& ctx) {
  const std::string file = picture.filename().string();
  const std::string shown = file.empty() || !utf8::is_valid(file) ? std::string("?") : file;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 160.0f,
                                 vp->WorkPos.y + vp->WorkSize.y * 0.5f - 70.0f),
                          ImGuiCond_Appearing);
  bool open = true;
  DroppedImageChoice choice = DroppedImageChoice::None;
  const std::string title = ctx.locale.get("dialog_drop_image.title").str() + "###dropped_image";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(ctx.locale.getf("dialog_drop_image.message", {shown}).c_str());
    const auto button = [](const std::string& label) { return widgets::named_item(ImGui::Button(label.c_str()), label); };
    if (button(ctx.locale.get("dialog_drop_image.heightmap").str())) choice = DroppedImageChoice::Heightmap;
    ImGui::SameLine();
    if (button(ctx.locale.get("dialog_drop_image.colormap").str())) choice = DroppedImageChoice::Colormap;
    ImGui::SameLine();
    if (button(ctx.locale.get("dialog.cancel").str())) choice = DroppedImageChoice::Cancel;
  }
  ImGui::End();
  if (!open && choice == DroppedImageChoice::None) choice = DroppedImageChoice::Cancel;
  return choice;
}

}  // namespace quarrend::app::file_drop

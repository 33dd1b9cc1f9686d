// The project dialogs' shared widgets, safe folder names and the layers of a new project.
#include "app/kit/shell/project_files.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/kit/startup/example_blueprint.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"
#include "io/import/schematic/load_any.hpp"

namespace quarrend::app::files {
namespace {

constexpr uint64_t kMinSize = 512;
constexpr uint64_t kMaxSize = 65536;

ImVec4 to_vec4(theme::Color32 c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

void size_row(const char* id, const std::string& label, uint64_t& value) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(label.c_str());
  ImGui::TableNextColumn();
  int shown = static_cast<int>(std::min<uint64_t>(value, kMaxSize));
  ImGui::SetNextItemWidth(-1.0f);
  // Only an edit brings the size into the slider's range: a map made smaller than the range
  // elsewhere keeps its own size in a dialog the user does not touch. The number can be typed as
  // well (Ctrl+click or a double-click): a size the slider's steps pass over is easier typed than
  // dragged to.
  if (widgets::slider_int(id, shown, static_cast<int>(kMinSize), static_cast<int>(kMaxSize), "%d",
                          ImGuiSliderFlags_Logarithmic)) {
    value = std::clamp<uint64_t>(static_cast<uint64_t>(std::max(shown, 0)), kMinSize, kMaxSize);
  }
  const bool settled = ImGui::IsItemDeactivatedAfterEdit();
  widgets::named(widgets::last_item(), label);
  if (settled) value = settle_size(value);
}

void bound_combo(const std::string& id, const std::string& label, int16_t& value, const int16_t* choices) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(label.c_str());
  ImGui::TableNextColumn();
  const std::string face = std::to_string(value);
  ImGui::SetNextItemWidth(-1.0f);
  if (!ImGui::BeginCombo(id.c_str(), face.c_str())) return;
  for (size_t i = 0; i < 6; ++i) {
    const std::string text = std::to_string(choices[i]);
    if (ImGui::Selectable(text.c_str(), choices[i] == value)) value = choices[i];
  }
  ImGui::EndCombo();
}

}  // namespace

DialogKeys dialog_keys() {
  const ImGuiIO& io = ImGui::GetIO();
  const bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (io.WantTextInput || ImGui::IsAnyItemActive() || popup) return {};
  return {ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
              ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false),
          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)};
}

uint64_t settle_size(uint64_t value) {
  value = std::clamp<uint64_t>(value, kMinSize, kMaxSize);
  if (value % kMinSize != 0) value = (value & ~uint64_t{511}) + kMinSize;
  return value;
}

std::string size_preview_text(std::string_view templ, uint64_t width, uint64_t length) {
  const std::string values[] = {std::to_string(width), std::to_string(length),
                                std::to_string((width / 16) * (length / 16))};
  std::string out;
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '{' && i + 2 < templ.size() && templ[i + 2] == '}' && templ[i + 1] >= '0' && templ[i + 1] <= '2') {
      out += values[templ[i + 1] - '0'];
      i += 2;
      continue;
    }
    out += templ[i];
  }
  return out;
}

void world_size_rows(uint64_t& width, uint64_t& length, const std::string& width_label, const std::string& length_label,
                     const std::string& preview) {
  size_row("##width", width_label, width);
  size_row("##length", length_label, length);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TableNextColumn();
  ImGui::TextDisabled("%s", size_preview_text(preview, width, length).c_str());
}

void height_bound_rows(std::string_view salt, int16_t& min, int16_t& max, const std::string& min_label,
                       const std::string& max_label) {
  bound_combo("##" + std::string(salt) + "min", min_label, min, kMinBounds);
  bound_combo("##" + std::string(salt) + "max", max_label, max, kMaxBounds);
}

DialogKeys dialog_footer(const std::string& confirm_label, const std::string& cancel_label, bool confirm_enabled) {
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::Separator();
  DialogKeys out;
  const theme::ThemeTokens t = theme::tk();
  ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(t.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(t.accent_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(t.accent_pressed));
  ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(t.on_accent));
  if (!confirm_enabled) ImGui::BeginDisabled();
  out.confirm = widgets::named_item(ImGui::Button(confirm_label.c_str()), confirm_label) && confirm_enabled;
  if (!confirm_enabled) ImGui::EndDisabled();
  ImGui::PopStyleColor(4);
  ImGui::SameLine();
  out.cancel = widgets::named_item(ImGui::Button(cancel_label.c_str()), cancel_label);
  return out;
}

std::string sanitize_folder_name(std::string_view name) {
  std::string mapped;
  mapped.reserve(name.size());
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
                     c == '\\' || c == '|';
    mapped += bad ? '_' : c;
  }
  std::string_view s = core::trim_unicode_space(mapped);
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
  s = core::trim_unicode_space(s);
  return s.empty() ? std::string("world") : std::string(s);
}

std::vector<core::ObjectLayer> default_object_layers() {
  constexpr std::string_view kFile = "oak_tree.bp";
  const Bytes blueprint = startup::example_oak_tree_blueprint();
  Result<core::Schematic> tree = io::schems::load_schematic_any_bytes(std::string(kFile), blueprint);
  if (!tree) return {};
  const std::optional<std::filesystem::path> data = core::app_dirs::app_data_dir();
  core::SchematicEntry entry;
  entry.name = "Oak Tree";
  entry.source_path = data ? utf8::lossy((*data / "schematics" / kFile).string()) : std::string(kFile);
  entry.weight = 1.0f;
  entry.trunk_variation = core::TrunkVariation{false, 3};
  entry.schematic = std::make_shared<const core::Schematic>(std::move(*tree));
  core::ObjectLayer layer;
  layer.name = "Oak tree";
  layer.color = core::Rgb{90, 140, 200};
  layer.density = 0.5f;
  layer.random_rotation = true;
  layer.schematics.push_back(std::move(entry));
  std::vector<core::ObjectLayer> layers;
  layers.push_back(std::move(layer));
  return layers;
}

void seed_default_layers(core::TerrainProject& project) {
  project.object_layers = default_object_layers();
  project.object_order.clear();
  for (uint64_t i = 0; i < project.object_layers.size(); ++i) project.object_order.push_back(i);
}

}  // namespace quarrend::app::files

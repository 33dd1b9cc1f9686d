// The layer editor windows drawn headless with fakes for what the application hands them: the
// preview seam records each request, the library holds one entry on demand, block colours and the
// block catalogue come from the test. The block widgets' test frame drives the input; controls
// are found and clicked by the names they record.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/block_widgets/widget_frame.hpp"
#include "app/panels/layers_editors/layer_editor.hpp"
#include "app/panels/layers_editors/small_dialogs.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/block_sources/block_sources.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::layers_editors::test_frame {

struct SeenPreview {
  PreviewKind kind;
  ActiveLayer identity;
  uint64_t key;
};

struct EditorFixture {
  // The user's input and the controls' names; its own window is a small box in a corner.
  block_widgets::test_frame::WidgetFrame w;
  test::HeadlessGui& gui = w.gui;
  AppContext ctx;
  LayerEditors editors;
  EditorWindowsState windows;
  render::TerrainRenderer renderer;
  object_previews::BlockThumbs thumbs;
  BlockCatalogue catalogue;
  std::map<std::string, core::color::Lab, std::less<>> labs;
  std::optional<core::ExportedLayer> library;
  bool library_changed = false;
  int flushes = 0;
  int palettes = 0;
  std::vector<SeenPreview> previews;
  LayerEditorDeps deps{ctx, editors, windows};

  EditorFixture() {
    w.window_pos = ImVec2(1230, 760);
    w.window_size = ImVec2(40, 30);
    // The dialog host's layer steps, in their order.
    w.body = [this] {
      previews.clear();
      draw_layer_editor_dialog(deps);
      if (editors.block_props_request) draw_block_props_dialog(deps);
      if (editors.biome_editor) draw_biome_editor_dialog(deps);
      if (editors.smooth_cfg_request) draw_smooth_cfg_dialog(deps);
    };
    ctx.project = test::flat_project(8, 6, 64.0f);
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.services = std::make_shared<test::FakeServices>();
    renderer = render::TerrainRenderer::make(*ctx.project);
    renderer.dirty_rect.reset();
    deps.renderer = &renderer;
    deps.textures = &gui.textures();
    deps.thumbs = &thumbs;
    deps.catalogue = [this] { return catalogue; };
    deps.block_lab = [this](std::string_view id) -> std::optional<core::color::Lab> {
      auto it = labs.find(id);
      if (it == labs.end()) return std::nullopt;
      return it->second;
    };
    deps.library_entry = [this] { return library ? LibraryEntry{&*library, &library_changed} : LibraryEntry{}; };
    deps.flush_library_layer = [this] { ++flushes; };
    deps.open_palette_browser = [this](core::LayerCat, const LayerEditTarget&) { ++palettes; };
    deps.draw_preview = [this](PreviewKind kind, PreviewRequest& r) { previews.push_back({kind, r.identity, r.key}); };
  }
  core::TerrainProject& project() { return *ctx.project; }

  void frame() { w.frame(); }
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
  std::optional<widgets::NamedControl> find(std::string_view label, size_t nth = 0) const { return w.find(label, nth); }
  bool shown(std::string_view label) const { return w.shown(label); }
  bool click(std::string_view label, size_t nth = 0) { return w.click(label, nth); }
  void type(std::string_view text) { w.type(text); }
  void key(ImGuiKey k) { w.key(k); }
  // Clicks the title-bar close control of the window named `name`; false when it is not drawn.
  bool close(const char* name) {
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window || !window->WasActive) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect bar = window->TitleBarRect();
    const float size = ImGui::GetFontSize();
    const ImVec2 corner(bar.Max.x - style.FramePadding.x - size - style.FramePadding.x, bar.Min.y);
    w.click_at(ImVec2(corner.x + style.FramePadding.x + size * 0.5f, corner.y + style.FramePadding.y + size * 0.5f));
    return true;
  }
};

}  // namespace quarrend::app::layers_editors::test_frame

// The code editor in the real window under a private X server: X key events type a line into a
// script after its opening brace, and the frame shows the Gruvbox background and the keyword
// colour. "code_editor_xvfb.png" is kept beside the test binary for a person to look at.
#include <gtest/gtest.h>
#include <imgui.h>

#include <X11/keysym.h>

#include "app/kit/code_editor/code_editor.hpp"
#include "app/kit/platform/frame_loop.hpp"
#include "app/windows/script_editor/rhai_syntax.hpp"
#include "app/kit/theme/fonts.hpp"
#include "render/gpu/context.hpp"
#include "support/temp_dir.hpp"
#include "support/window_events.hpp"

namespace quarrend::app::code_editor {
namespace {

const ImVec2 kEditorAt{20, 20};

class EditorApp final : public platform::FrameApp {
 public:
  EditorApp() {
    editor.state.set_text("// raise every cell\nfn apply(map, p) {\n}\n");
    editor.state.move_to({1, 18}, false);
    options.syntax = &syntax;
    options.completer = &completer;
    options.rows = 16;
  }
  void update(platform::FrameContext&) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 420));
    ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::SetCursorScreenPos(kEditorAt);
    options.font = theme::font_of(theme::TextStyleId::Monospace);
    code_editor("rhai_script_editor", editor, options);
    box_min = ImGui::GetItemRectMin();
    box_max = ImGui::GetItemRectMax();
    ImGui::End();
  }
  SyntaxDefinition syntax = script_editor::rhai_syntax();
  Completer completer{syntax};
  CodeEditorOptions options;
  CodeEditor editor;
  ImVec2 box_min, box_max;
};

// How many pixels of the rectangle pass the test.
template <class F>
size_t pixels_where(platform::FrameContext& frame, ImVec2 min, ImVec2 max, F test) {
  const int x0 = static_cast<int>(min.x), y0 = static_cast<int>(min.y);
  const int w = static_cast<int>(max.x - min.x), h = static_cast<int>(max.y - min.y);
  const std::vector<uint8_t> px = render::gpu::read_back_buffer(x0, y0, w, h, frame.window.framebuffer_height());
  size_t n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) n += test(px[i], px[i + 1], px[i + 2]) ? 1 : 0;
  return n;
}

TEST(CodeEditorXvfb, KeysTypeIntoTheScriptAndTheFrameShowsTheGruvboxColours) {
  EditorApp* app = nullptr;
  auto create = [&](platform::FrameContext&) {
    auto made = std::make_unique<EditorApp>();
    app = made.get();
    return made;
  };
  // Return, then "let x = 1;", each key a tap over two frames.
  const unsigned long keys[] = {XK_Return, XK_l, XK_e, XK_t, XK_space, XK_x, XK_space, XK_equal, XK_space, XK_1, XK_semicolon};
  const int first_key = 6;
  const int last_frame = first_key + 2 * static_cast<int>(std::size(keys)) + 4;
  std::string text;
  size_t background = 0, keyword = 0;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    GLFWwindow* w = frame.window.handle();
    const float line_h = (app->box_max.y - app->box_min.y - ImGui::GetStyle().ScrollbarSize) / app->options.rows;
    const float x = app->box_min.x + 400, y = app->box_min.y + line_h * 1.5f;
    if (number == 1) {
      glfwFocusWindow(w);
    } else if (number == 3) {
      test::move_pointer(w, x, y);
    } else if (number == 4 || number == 5) {
      // A click on the second line's end gives the editor the keyboard; the cursor stays there.
      test::send_button(w, number == 4, x, y);
    } else if (number >= first_key && number < first_key + 2 * static_cast<int>(std::size(keys))) {
      const int k = (number - first_key) / 2;
      test::send_key(w, keys[k], (number - first_key) % 2 == 0);
    } else if (number == last_frame) {
      text = app->editor.state.text();
      const Rgba8 bg = gruvbox_palette().background;
      background = pixels_where(frame, app->box_min, app->box_max, [&](int r, int g, int b) { return r == bg.r && g == bg.g && b == bg.b; });
      // The keyword red, blended into the background at the glyphs' edges: far more red than
      // green or blue, which no other class of the palette is.
      keyword = pixels_where(frame, app->box_min, app->box_max, [](int r, int g, int b) { return r - g > 70 && r - b > 70; });
      test::save_screenshot(frame, test::kept_output_dir() / "code_editor_xvfb.png");
      glfwSetWindowShouldClose(w, GLFW_TRUE);
    }
  };
  platform::WindowSettings settings;
  ASSERT_TRUE(platform::run_frame_loop(settings, create, observer).has_value());
  EXPECT_EQ(text, "// raise every cell\nfn apply(map, p) {\n    let x = 1;\n}\n");
  EXPECT_GT(background, 1000u) << "the editor's area is drawn in the Gruvbox background";
  EXPECT_GT(keyword, 10u) << "the keywords are drawn in the keyword colour";
}

}  // namespace
}  // namespace quarrend::app::code_editor

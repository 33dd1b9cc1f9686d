#include "app/kit/keymap/input_frame.hpp"

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstring>
#include <map>
#include <string>

#include "app/kit/keymap/keymap.hpp"

namespace quarrend::app {
namespace {

// An ImGui context without any backend, fed through io.KeysDown as the GLFW backend would.
class ImGuiHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(5, 5);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    use_glfw_key_codes(io);
  }
  void TearDown() override { ImGui::DestroyContext(ctx_); }

  static ImGuiIO& io() { return ImGui::GetIO(); }
  // A new context and an empty field: an active field keeps its own copy of the text.
  void fresh_context() {
    TearDown();
    std::memset(text_, 0, sizeof text_);
    SetUp();
  }

  // One frame: the input is built after NewFrame, handed to `before_widgets`, then the text field
  // is drawn; returns whether the field reported Enter.
  template <class F>
  bool frame(ImGuiInput& input, F&& before_widgets, InputFrame* out = nullptr) {
    ImGui::NewFrame();
    InputFrame in = input.begin_frame();
    before_widgets(in);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("harness");
    if (focus_next_) ImGui::SetKeyboardFocusHere();
    focus_next_ = false;
    const bool entered = ImGui::InputText("##field", text_, sizeof text_, ImGuiInputTextFlags_EnterReturnsTrue);
    field_active_ = ImGui::IsItemActive();
    ImGui::End();
    ImGui::Render();
    input.end_frame();
    if (out) *out = std::move(in);
    return entered;
  }
  bool idle_frame(ImGuiInput& input, InputFrame* out = nullptr) {
    return frame(input, [](InputFrame&) {}, out);
  }
  void focus_field(ImGuiInput& input) {
    focus_next_ = true;
    idle_frame(input);
    idle_frame(input);
    ASSERT_TRUE(field_active_);
  }

  ImGuiContext* ctx_ = nullptr;
  char text_[64] = {};
  bool focus_next_ = false;
  bool field_active_ = false;
};

TEST_F(ImGuiHarness, EnterConsumedThroughTheKeymapNeverReachesTheFocusedField) {
  const Keymap keymap;
  const Action apply(InputAction::Apply);
  for (const bool consume : {false, true}) {
    SCOPED_TRACE(consume ? "consumed" : "not consumed");
    fresh_context();
    ImGuiInput input;
    focus_field(input);
    io().KeysDown[GLFW_KEY_ENTER] = true;
    bool consumed = false;
    const bool entered = frame(input, [&](InputFrame& in) {
      ASSERT_TRUE(keymap.pressed(in, apply));
      if (consume) consumed = keymap.consume(in, apply);
    });
    EXPECT_EQ(consumed, consume);
    EXPECT_EQ(entered, !consume);

    // Still held next frame: held for ImGui and for the key map, but no new press anywhere.
    InputFrame next;
    EXPECT_FALSE(idle_frame(input, &next));
    EXPECT_TRUE(ImGui::IsKeyDown(GLFW_KEY_ENTER));
    EXPECT_TRUE(next.key_down(Key::Enter));
    EXPECT_FALSE(keymap.pressed(next, apply));
    io().KeysDown[GLFW_KEY_ENTER] = false;
    idle_frame(input);
  }
}

TEST_F(ImGuiHarness, ConsumedKeyTakesItsCharacterFromTheField) {
  const Keymap keymap;
  for (const bool consume : {false, true}) {
    SCOPED_TRACE(consume ? "consumed" : "not consumed");
    fresh_context();
    ImGuiInput input;
    focus_field(input);
    io().KeysDown[GLFW_KEY_R] = true;
    io().AddInputCharacter('r');
    frame(input, [&](InputFrame& in) {
      if (consume) {
        EXPECT_TRUE(keymap.consume(in, Action(InputAction::Rotate)));
      }
    });
    EXPECT_STREQ(text_, consume ? "" : "r");
    io().KeysDown[GLFW_KEY_R] = false;
    idle_frame(input);
  }
}

TEST_F(ImGuiHarness, KeyTypingZOnTheLayoutSatisfiesMoveForward) {
  const Keymap keymap;
  const Action forward(InputAction::FpsForward);
  // German layout: the key at the US "Y" place types z.
  ImGuiInput qwertz([](int code) -> std::optional<std::string> {
    if (code == GLFW_KEY_Y) return "z";
    return std::nullopt;
  });
  io().KeysDown[GLFW_KEY_Y] = true;
  InputFrame in;
  idle_frame(qwertz, &in);
  EXPECT_TRUE(keymap.pressed(in, forward));
  EXPECT_TRUE(keymap.down(in, forward));
  EXPECT_TRUE(in.key_down(Key::Z));
  EXPECT_FALSE(in.key_down(Key::Y));

  ImGuiInput by_code;  // no layout: the key keeps its US name
  idle_frame(by_code, &in);
  EXPECT_TRUE(in.key_down(Key::Y));
  EXPECT_FALSE(keymap.down(in, forward));
}

TEST(ImGuiInputKeys, PrintableKeysGoByTheLayoutsCharacterOthersByCode) {
  const std::map<int, std::string> azerty = {{GLFW_KEY_W, "z"}, {GLFW_KEY_A, "q"}, {GLFW_KEY_Q, "a"},
                                             {GLFW_KEY_M, ","}, {GLFW_KEY_2, "\xC3\xA9"}, {GLFW_KEY_SLASH, "!"}};
  const ImGuiInput input([&](int code) -> std::optional<std::string> {
    const auto it = azerty.find(code);
    if (it == azerty.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_EQ(input.key_of(GLFW_KEY_W), Key::Z);
  EXPECT_EQ(input.key_of(GLFW_KEY_A), Key::Q);
  EXPECT_EQ(input.key_of(GLFW_KEY_Q), Key::A);
  EXPECT_EQ(input.key_of(GLFW_KEY_M), Key::Comma);
  EXPECT_EQ(input.key_of(GLFW_KEY_SLASH), Key::Exclamationmark);
  EXPECT_EQ(input.key_of(GLFW_KEY_2), std::nullopt);  // types é: no key of the table
  EXPECT_EQ(input.key_of(GLFW_KEY_ENTER), Key::Enter);
  EXPECT_EQ(input.key_of(GLFW_KEY_KP_ENTER), Key::Enter);
  EXPECT_EQ(input.key_of(GLFW_KEY_F25), Key::F25);
  EXPECT_EQ(input.key_of(GLFW_KEY_RIGHT_ALT), Key::AltRight);
  EXPECT_EQ(input.key_of(GLFW_KEY_SPACE), Key::Space);
  EXPECT_EQ(input.key_of(GLFW_KEY_CAPS_LOCK), std::nullopt);
  const ImGuiInput us;
  EXPECT_EQ(us.key_of(GLFW_KEY_W), Key::W);
  EXPECT_EQ(us.key_of(GLFW_KEY_APOSTROPHE), Key::Quote);
}

TEST_F(ImGuiHarness, FrameCarriesModifiersEventsHeldStateAndScroll) {
  ImGuiInput input;
  io().GetClipboardTextFn = [](void*) -> const char* { return "pasted"; };
  io().KeyCtrl = true;
  io().KeysDown[GLFW_KEY_LEFT_CONTROL] = true;
  io().KeysDown[GLFW_KEY_V] = true;
  io().MouseDown[2] = true;
  io().MouseWheel = -1.5f;
  io().AddInputCharacter(0x00E9);
  InputFrame in;
  idle_frame(input, &in);
  EXPECT_EQ(in.mods, kCtrl);
  EXPECT_TRUE(in.key_down(Key::ControlLeft));
  EXPECT_TRUE(in.key_down(Key::V));
  EXPECT_TRUE(in.button_down(PointerButton::Middle));
  EXPECT_FLOAT_EQ(in.scroll_y, -1.5f);
  using T = InputEvent::Type;
  std::vector<T> types;
  for (const InputEvent& e : in.events) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<T>{T::KeyPress, T::KeyPress, T::PointerPress, T::Text, T::Paste}));
  EXPECT_EQ(in.events[3].text, "\xC3\xA9");
  EXPECT_EQ(in.events[4].text, "pasted");

  // Held on: ImGui's own auto-repeat gives repeated presses of V (and of Ctrl).
  io().AddInputCharacter(0);  // ignored
  int repeats = 0;
  for (int i = 0; i < 40; ++i) {
    idle_frame(input, &in);
    for (const InputEvent& e : in.events) repeats += e.type == T::KeyPress && e.key == Key::V && e.repeat;
  }
  EXPECT_GT(repeats, 0);

  io().KeyCtrl = false;
  io().KeysDown[GLFW_KEY_LEFT_CONTROL] = false;
  io().KeysDown[GLFW_KEY_V] = false;
  io().MouseDown[2] = false;
  idle_frame(input, &in);
  types.clear();
  for (const InputEvent& e : in.events) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<T>{T::KeyRelease, T::KeyRelease, T::PointerRelease}));
  EXPECT_FALSE(in.key_down(Key::V));
}

}  // namespace
}  // namespace quarrend::app

#include "app/shell/project_files.hpp"

#include <gtest/gtest.h>

#include "app/keymap/input_frame.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::files {
namespace {

TEST(ProjectFiles, SanitizeFolderName) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"My: World?. ", "My_ World_"},
      {"...", "world"},
      {"   ", "world"},
      {"", "world"},
      {"Мир Ærø", "Мир Ærø"},
      {"a\tb", "a_b"},
      {"..hidden", "..hidden"},
      {"a\"*/<>\\|b", "a_______b"},
      {"\xE2\x80\x83name.\xE2\x80\x83", "name"},  // Unicode spaces trimmed, then the full stop
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_folder_name(c.in), c.out) << c.in;
}

TEST(ProjectFiles, SizeRowsSettleAndPreview) {
  struct Case {
    uint64_t typed, settled;
  };
  const Case cases[] = {{700, 1024}, {100, 512}, {100000, 65536}, {1024, 1024}, {513, 1024}, {65535, 65536}};
  for (const Case& c : cases) EXPECT_EQ(settle_size(c.typed), c.settled) << c.typed;
  EXPECT_EQ(size_preview_text("Size: {0} x {1} = {2} chunks", 1024, 1536), "Size: 1024 x 1536 = 6144 chunks");
  EXPECT_EQ(size_preview_text("Size: {0} x {1} = {2} chunks", 1024, 1024), "Size: 1024 x 1024 = 4096 chunks");
}

class DialogKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { use_glfw_key_codes(gui_.io()); }
  // One frame with a window holding a text field (focused when asked) and a drop-down (opened
  // when asked), Enter held down; returns dialog_keys of that frame.
  DialogKeys frame(bool focus_field, bool open_combo) {
    gui_.io().KeysDown[ImGui::GetKeyIndex(ImGuiKey_Enter)] = enter_;
    gui_.new_frame();
    DialogKeys keys = dialog_keys();
    if (focus_field) ImGui::SetNextWindowFocus();
    ImGui::Begin("dialog");
    if (focus_field) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##name", text_, sizeof text_);
    if (open_combo) ImGui::OpenPopup("##combo_list");
    if (ImGui::BeginPopup("##combo_list")) ImGui::EndPopup();
    ImGui::End();
    gui_.end_frame();
    return keys;
  }
  test::HeadlessGui gui_;
  char text_[32] = {};
  bool enter_ = false;
};

TEST_F(DialogKeysTest, EnterConfirmsOnlyWithoutFocusOrOpenPopup) {
  frame(true, false);  // the field takes focus
  frame(false, false);
  frame(false, false);
  ASSERT_TRUE(gui_.io().WantTextInput);
  enter_ = true;
  EXPECT_FALSE(frame(false, false).confirm) << "Enter belongs to the field being typed in";
  enter_ = false;
  gui_.new_frame();
  ImGui::SetWindowFocus(nullptr);
  gui_.end_frame();
  frame(false, true);  // a popup opens
  enter_ = true;
  EXPECT_FALSE(frame(false, false).confirm) << "Enter belongs to the open list";
}

TEST_F(DialogKeysTest, EnterAndEscapeWithNothingFocused) {
  frame(false, false);
  enter_ = true;
  EXPECT_TRUE(frame(false, false).confirm);
  enter_ = false;
  frame(false, false);
  gui_.io().KeysDown[ImGui::GetKeyIndex(ImGuiKey_Escape)] = true;
  gui_.new_frame();
  const DialogKeys keys = dialog_keys();
  gui_.end_frame();
  gui_.io().KeysDown[ImGui::GetKeyIndex(ImGuiKey_Escape)] = false;
  EXPECT_TRUE(keys.cancel);
  EXPECT_FALSE(keys.confirm);
}

}  // namespace
}  // namespace quarrend::app::files

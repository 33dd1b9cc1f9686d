#include "app/kit/shell/project_files.hpp"

#include <gtest/gtest.h>

#include "app/kit/keymap/input_frame.hpp"
#include "core/project/terrain_project.hpp"
#include "core/schematic/schematic.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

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

TEST(ProjectFiles, ANewProjectHasTheOakTreeLayerWithTheBuiltInBlueprint) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const std::vector<core::ObjectLayer> layers = default_object_layers();
  ASSERT_EQ(layers.size(), 1u);
  const core::ObjectLayer& oak = layers[0];
  EXPECT_EQ(oak.name, "Oak tree");
  EXPECT_EQ(oak.color, (core::Rgb{90, 140, 200}));
  EXPECT_EQ(oak.density, 0.5f);
  EXPECT_TRUE(oak.random_rotation);
  ASSERT_EQ(oak.schematics.size(), 1u);
  const core::SchematicEntry& tree = oak.schematics[0];
  EXPECT_EQ(tree.name, "Oak Tree");
  EXPECT_EQ(tree.source_path, (data.path() / "Quarrend" / "schematics" / "oak_tree.bp").string());
  EXPECT_EQ(tree.weight, 1.0f);
  EXPECT_EQ(tree.trunk_variation, (core::TrunkVariation{false, 3}));
  ASSERT_NE(tree.schematic, nullptr);
  // The 5 x 7 x 5 tree: its trunk stands on the bottom layer's centre, the origin.
  EXPECT_EQ(tree.schematic->size, (std::array<uint16_t, 3>{5, 7, 5}));
  EXPECT_EQ(tree.schematic->origin, (std::array<int32_t, 3>{2, 0, 2}));
  EXPECT_EQ(tree.schematic->palette[tree.schematic->blocks[tree.schematic->index(2, 0, 2)]],
            "minecraft:oak_log[axis=y]");

  core::TerrainProject project = core::TerrainProject::new_flat(64, 64).value();
  seed_default_layers(project);
  ASSERT_EQ(project.object_layers.size(), 1u);
  EXPECT_EQ(project.object_layers[0].name, "Oak tree");
  EXPECT_EQ(project.object_order, (std::vector<uint64_t>{0}));

  test::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(default_object_layers().at(0).schematics.at(0).source_path, "oak_tree.bp");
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

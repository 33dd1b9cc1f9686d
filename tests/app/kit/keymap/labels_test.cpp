#include "app/kit/keymap/labels.hpp"

#include <gtest/gtest.h>

#include "app/kit/commands/tool_def.hpp"

namespace quarrend::app {
namespace {

using core::localization::Locale;

Locale english() { return Locale{"en", core::localization::en_data(), std::string(core::localization::kAppName),
                                 std::string(core::localization::kProjectExt)}; }

Binding tok(std::string_view token) { return Binding::from_token(token).value_or(Binding{}); }

TEST(Labels, BindingLabelsUseKeyNamesAndLocalizedPointerNames) {
  const Locale en = english();
  struct Case {
    std::string_view token, label;
  };
  const Case cases[] = {
      {"Shift+Mouse:Middle", "Shift+Middle Click"}, {"Ctrl+Shift+P", "Ctrl+Shift+P"},
      {"Mouse:Left", "Left Click"},                 {"Mouse:Right", "Right Click"},
      {"Mouse:Extra1", "Mouse 4"},                  {"Alt+Mouse:Extra2", "Alt+Mouse 5"},
      {"WheelUp", "Wheel Up"},                      {"Ctrl+WheelDown", "Ctrl+Wheel Down"},
      {"Ctrl+Shift+Alt+Plus", "Ctrl+Shift+Alt+Plus"},
  };
  for (const Case& c : cases) EXPECT_EQ(binding_label(tok(c.token), en), c.label) << c.token;
}

TEST(Labels, ShortcutLabelsFollowTheEffectiveBindings) {
  const Locale en = english();
  Keymap map;
  const Action palette(InputAction::CommandPalette);
  EXPECT_EQ(shortcut_labels(map, palette, en), (std::vector<std::string>{"F1", "Ctrl+Shift+P"}));
  map.set(palette, {tok("F2")});
  EXPECT_EQ(shortcut_labels(map, palette, en), (std::vector<std::string>{"F2"}));
}

TEST(Labels, WithShortcutsFillsThePlaceholdersFromTheKeymap) {
  const Locale en = english();
  Keymap map;
  EXPECT_EQ(with_shortcuts(en.get("tool_desc.raise").view(), map, en),
            "Left Click = raise the terrain, Right Click = lower the terrain");
  EXPECT_EQ(with_shortcuts("{apply} / {apply}, {hand}, {transform}, {rotate}, {delete}", map, en),
            "Enter / Enter, Space, Ctrl+T, R, Delete");
  map.set(Action(InputAction::Apply), {});
  map.set(Action(InputAction::BrushPrimary), {tok("Shift+Mouse:Right")});
  EXPECT_EQ(with_shortcuts("[{apply}] {primary} {unknown}", map, en), "[] Shift+Right Click {unknown}");
}

TEST(Labels, EveryLabelKeyOfTheActionsHasAnEnglishText) {
  const auto& en = core::localization::en_data();
  for (const Action& a : Action::all()) {
    EXPECT_TRUE(en.contains(a.label_key())) << a.label_key();
    EXPECT_TRUE(en.contains(a.category_key())) << a.category_key();
  }
  for (const Command& c : Command::ALL) EXPECT_TRUE(en.contains(c.label_key())) << c.label_key();
  for (std::string_view k : kLayerCategoryKeys) EXPECT_TRUE(en.contains(k)) << k;
  for (const ToolDef& t : tool_defs()) {
    EXPECT_TRUE(en.contains(t.label_key) && en.contains(t.name_key) && en.contains(t.desc_key)) << t.id;
  }
  for (std::string_view k : {"layer.cat_clear_map", "tab.layers", "keymap.mouse_extra2", "keymap.wheel_down"}) {
    EXPECT_TRUE(en.contains(k)) << k;
  }
}

}  // namespace
}  // namespace quarrend::app

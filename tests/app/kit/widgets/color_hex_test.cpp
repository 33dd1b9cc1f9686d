#include "app/kit/widgets/color_hex.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "kit_frame.hpp"

namespace quarrend::app::widgets {
namespace {

using test_kit::centre;
using test_kit::KitFrame;

TEST(HexText, IsTheSignAndSixUpperCaseDigits) {
  EXPECT_EQ(hex_text({10, 127, 255}), "#0A7FFF");
  EXPECT_EQ(hex_text({0, 0, 0}), "#000000");
}

TEST(ReadHex, TrimsSpacesAndLeadingSignsThenNeedsSixHexDigits) {
  struct Case {
    const char* typed;
    std::optional<core::Rgb> rgb;
  };
  const core::Rgb orange{255, 136, 0};
  for (const Case& c : {Case{" #ff8800 ", orange}, Case{"ff8800", orange}, Case{"##FF8800", orange},
                        Case{"#Ff8800", orange}, Case{"\u00a0#ff8800\t", orange},
                        Case{"#fff", std::nullopt}, Case{"#ff88001", std::nullopt}, Case{"#ff88g0", std::nullopt},
                        Case{"#ff 880", std::nullopt}, Case{"#ff88\u00e9", std::nullopt}, Case{"", std::nullopt},
                        Case{"#", std::nullopt}, Case{"ff8800#", std::nullopt}}) {
    EXPECT_EQ(read_hex(c.typed), c.rgb) << '"' << c.typed << '"';
  }
}

// The field's memory over frames: a partial text survives while the colour stays, an outside
// change replaces it, a typed colour is kept as typed.
TEST(HexField, FollowsAnOutsideChangeOnlyWhenTheColourChanged) {
  HexField field;
  core::Rgb rgb{1, 2, 3};
  sync_hex(field, rgb);
  EXPECT_EQ(field.text, "#010203");

  EXPECT_FALSE(type_hex(field, "#ab", rgb));
  sync_hex(field, rgb);
  EXPECT_EQ(field.text, "#ab") << "a partial text stays while the colour is the same";
  EXPECT_EQ(rgb, (core::Rgb{1, 2, 3}));

  rgb = {9, 9, 9};  // undo, another widget
  sync_hex(field, rgb);
  EXPECT_EQ(field.text, "#090909");

  EXPECT_TRUE(type_hex(field, " #ff8800 ", rgb));
  sync_hex(field, rgb);
  EXPECT_EQ(rgb, (core::Rgb{255, 136, 0}));
  EXPECT_EQ(field.text, " #ff8800 ") << "kept as typed, not reformatted";

  pick_hex(field, {0, 0, 255});
  EXPECT_EQ(field.text, "#0000FF");
}

// Typing through ImGui: click the text field, select all, type; the colour follows.
struct Typing {
  Typing() { use_glfw_key_codes(k.gui.io()); }

  void draw() {
    changed_now = color_edit_with_hex(rgb);
    changed |= changed_now;
    field = last_item();
  }

  // Replaces the field's text with `text` as a user would.
  void type(const std::string& text) {
    const auto body = [this] { draw(); };
    k.click(body, centre(field.min, field.max));
    const int a = ImGui::GetKeyIndex(ImGuiKey_A);
    k.gui.io().KeyCtrl = true;
    k.gui.io().KeysDown[a] = true;
    k.frame(body, centre(field.min, field.max));
    k.gui.io().KeysDown[a] = false;
    k.gui.io().KeyCtrl = false;
    k.frame(body, centre(field.min, field.max));
    for (char ch : text) k.gui.io().AddInputCharacter(static_cast<unsigned char>(ch));
    k.frame(body, centre(field.min, field.max));
  }

  // The text the field holds after one more frame.
  std::string shown() {
    std::string text;
    k.frame([&] {
      draw();
      text = context_text(ImGui::GetID("color_hex"));
    });
    return text;
  }

  KitFrame k;
  core::Rgb rgb{0, 0, 0};
  bool changed = false;
  bool changed_now = false;
  Response field;
};

TEST(ColorEditWithHex, TypedTextSetsTheColourAndStaysAsTyped) {
  for (const std::string typed : {" #ff8800 ", "ff8800", "##FF8800"}) {
    Typing t;
    t.k.frame([&] { t.draw(); });
    EXPECT_FALSE(t.changed);
    t.type(typed);
    EXPECT_EQ(t.rgb, (core::Rgb{255, 136, 0})) << '"' << typed << '"';
    EXPECT_TRUE(t.changed);
    EXPECT_EQ(t.shown(), typed);
  }
}

TEST(ColorEditWithHex, APartialTextLeavesTheColourAndAnOutsideChangeReplacesTheText) {
  Typing t;
  t.rgb = {10, 127, 255};
  t.k.frame([&] { t.draw(); });
  EXPECT_EQ(t.shown(), "#0A7FFF");
  t.type("#12");
  EXPECT_EQ(t.rgb, (core::Rgb{10, 127, 255}));
  EXPECT_FALSE(t.changed);
  EXPECT_EQ(t.shown(), "#12");
  // Focus leaves the field (a click elsewhere), then undo changes the colour.
  t.k.click([&] { t.draw(); }, ImVec2(500, 300));
  EXPECT_EQ(t.shown(), "#12") << "the colour did not change";
  t.rgb = {1, 2, 3};
  EXPECT_EQ(t.shown(), "#010203");
  EXPECT_FALSE(t.changed_now) << "an outside change is not the field's";
}

}  // namespace
}  // namespace quarrend::app::widgets

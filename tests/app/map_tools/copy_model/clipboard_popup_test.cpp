// The copy popup's frame logic: marks, the copy button, and when it closes.
#include "app/map_tools/copy_model/clipboard_popup.hpp"

#include <gtest/gtest.h>

namespace quarrend::app {
namespace {

using core::ClipboardEntry;

ClipboardState popup(size_t n) {
  ClipboardState s;
  for (size_t i = 0; i < n; ++i) s.entries.push_back({"e" + std::to_string(i), {ClipboardEntry::Material{static_cast<uint8_t>(i)}}, {}});
  s.marks.assign(n, false);
  return s;
}

TEST(ClipboardPopup, CtrlClicksMarkAndTheButtonCopiesThem) {
  ClipboardState s = popup(5);
  for (size_t i : {0, 2, 4}) {
    EXPECT_EQ(clipboard_popup_frame(s, {i, true, false, false}).kind, ClipboardPopupOutcome::Kind::Stay);
  }
  EXPECT_EQ(clipboard_copy_button(s, "Copy"), "Copy (3)");
  const ClipboardPopupOutcome out = clipboard_popup_frame(s, {std::nullopt, false, true, false});
  ASSERT_EQ(out.kind, ClipboardPopupOutcome::Kind::Copy);
  EXPECT_EQ(out.to_copy, (std::vector<ClipboardEntry>{{ClipboardEntry::Material{0}}, {ClipboardEntry::Material{2}},
                                                       {ClipboardEntry::Material{4}}}));
}

TEST(ClipboardPopup, PlainClickCopiesTheMarkedAndTheChosen) {
  ClipboardState s = popup(5);
  for (size_t i : {0, 2, 4}) (void)clipboard_popup_frame(s, {i, true, false, false});
  const ClipboardPopupOutcome out = clipboard_popup_frame(s, {size_t{1}, false, false, false});
  ASSERT_EQ(out.kind, ClipboardPopupOutcome::Kind::Copy);
  EXPECT_EQ(out.to_copy.size(), 4u);
}

TEST(ClipboardPopup, UncheckingEverythingRemovesTheButton) {
  ClipboardState s = popup(3);
  (void)clipboard_popup_frame(s, {size_t{1}, true, false, false});
  (void)clipboard_popup_frame(s, {size_t{1}, true, false, false});
  EXPECT_EQ(clipboard_copy_button(s, "Copy"), std::nullopt);
}

TEST(ClipboardPopup, OpeningClickDoesNotCloseButALaterOutsideClickDoes) {
  ClipboardState s = popup(3);
  EXPECT_EQ(clipboard_popup_frame(s, {std::nullopt, false, false, true}).kind, ClipboardPopupOutcome::Kind::Stay);
  EXPECT_TRUE(s.armed);
  const ClipboardPopupOutcome out = clipboard_popup_frame(s, {std::nullopt, false, false, true});
  EXPECT_EQ(out.kind, ClipboardPopupOutcome::Kind::Close);
  EXPECT_TRUE(out.to_copy.empty());
}

TEST(ClipboardPopup, OpensFromTheSelectionAndCopiesIt) {
  core::TerrainProject p = core::TerrainProject::new_flat(10, 10).value();
  p.set_tile_water_at(12, 70);
  const auto sel = core::SelectionMask::from_indices(10, 10, {11, 12});
  const ClipboardState s = open_clipboard_popup(p, {1, 1, 2, 1}, sel, {"a", "b", "c", "Water"}, 5, 6);
  EXPECT_FALSE(s.armed);
  EXPECT_EQ(s.marks.size(), s.entries.size());
  EXPECT_NE(std::ranges::find_if(s.entries, [](const core::ClipboardPopupEntry& e) { return e.label == "Water"; }),
            s.entries.end());
  const ClipboardCopy c = clipboard_copy(p, {1, 1, 2, 1}, sel, {ClipboardEntry{ClipboardEntry::Water{}}});
  EXPECT_EQ(c.system_text, "Quarrend terrain 2\xC3\x97" "1");
  EXPECT_EQ((*c.data->water)[1].first, 70);
}

}  // namespace
}  // namespace quarrend::app

// The judge of the window tests' text checks (support/text_fit.hpp) on frames drawn headless: a
// table text cut by a button too narrow for it, by the edge of its window, shortened with an
// ellipsis or run over by another text is found and named by its key; the same texts with room
// to spare or wrapped onto further lines, and cut texts that show no table text, are not.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "support/gui_harness.hpp"
#include "support/text_fit.hpp"

namespace quarrend::app {
namespace {

// A window of `width` points at the top left corner, `body` drawn inside it.
std::vector<test::TextFault> faults_of(float width, const std::function<void()>& body) {
  test::HeadlessGui gui;
  const core::localization::Locale locale{"de",
                                          {{"t.import", "Importieren"},
                                           {"t.world", "Welt bearbeiten…"},
                                           {"t.layers", "Ebenen von {0} übernehmen"},
                                           {"t.ok", "OK"},
                                           {"t.library_import", "Ebenen importieren…"},
                                           {"t.file_import", "Ebenen importieren aus Dateien"}},
                                          "Quarrend",
                                          ".quarrend"};
  const std::vector<std::string> seen = {"t.import", "t.world", "t.layers", "t.ok", "t.library_import", "t.file_import"};
  std::vector<test::TextFault> faults;
  for (int frame = 0; frame < 2; ++frame) {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(width, 200));
    ImGui::Begin("judged", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    gui.end_frame();
    faults = test::TextJudge(seen, locale).faults(test::drawn_texts(*ImGui::GetDrawData()),
                                                  [](const std::string&) { return false; });
  }
  return faults;
}

TEST(TextFit, TableTextsThatDoNotFitAreFoundAndNamedByTheirKey) {
  struct Case {
    const char* name;
    float window_width;
    std::function<void()> body;
    const char* what;  // the fault's start; "" for none
    const char* key;
  };
  const Case cases[] = {
      {"a button too narrow", 300, [] { ImGui::Button("Importieren", ImVec2(40, 0)); }, "cut by", "t.import"},
      {"a button sized to its text", 300, [] { ImGui::Button("Importieren"); }, "", ""},
      {"a label past its window's edge", 50, [] { ImGui::TextUnformatted("Importieren"); }, "cut by", "t.import"},
      {"a label with a filled placeholder past the edge", 120,
       [] { ImGui::TextUnformatted("Ebenen von Insel.quarrend übernehmen"); }, "cut by", "t.layers"},
      {"a label shortened with an ellipsis", 300,
       [] {
         const ImVec2 at = ImGui::GetCursorScreenPos();
         ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(at.x + 40, at.y + 20), at.x + 40, at.x + 40,
                                   "Importieren", nullptr, nullptr);
       },
       "shortened", "t.import"},
      {"a label whose own text ends in an ellipsis", 300, [] { ImGui::TextUnformatted("Welt bearbeiten…"); }, "", ""},
      {"an own ellipsis after words that begin a longer text", 300,
       [] { ImGui::TextUnformatted("Ebenen importieren…"); }, "", ""},
      {"two labels on one spot", 300,
       [] {
         ImGui::TextUnformatted("Importieren");
         ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + 20, ImGui::GetCursorPosY() - ImGui::GetTextLineHeight()));
         ImGui::TextUnformatted("OK OK");
       },
       "runs over", "t.import"},
      {"a cut number, no table text", 300, [] { ImGui::Button("12345678901234", ImVec2(40, 0)); }, "", ""},
      {"a label wrapped at its window's edge", 90, [] { ImGui::TextWrapped("Ebenen von Insel.quarrend übernehmen"); },
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<test::TextFault> faults = faults_of(c.window_width, c.body);
    if (std::string(c.what).empty()) {
      EXPECT_TRUE(faults.empty()) << faults.front().what << ": " << faults.front().drawn;
      continue;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].what.rfind(c.what, 0), 0u) << faults[0].what;
    EXPECT_EQ(faults[0].window, "judged");
    EXPECT_EQ(faults[0].keys.front(), c.key) << faults[0].drawn;
  }
}

}  // namespace
}  // namespace quarrend::app

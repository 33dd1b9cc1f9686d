// The Preferences window in the editor's real window under a private X server, over frames slowed
// by 150 ms each as on a loaded machine, each click's press and release reaching the window
// together: a click on the Language box opens its list, and a click on an entry switches the
// interface to that language.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

ImVec2 centre_of(const std::string& name) {
  const std::optional<widgets::NamedControl> c = widgets::find_named(name);
  return c ? test::centre(*c) : ImVec2(-1, -1);
}

// A click as a mouse makes it over a slow frame: the pointer moves there, then the press and the
// release reach the window together.
void quick_click(test::WindowSession& s, std::function<ImVec2()> at) {
  auto p = std::make_shared<ImVec2>();
  s.script.then([&s, p, at] {
    *p = at();
    test::move_pointer(s.w(), p->x, p->y);
    return true;
  });
  s.script.wait(2);
  s.script.then([&s, p] {
    test::send_button(s.w(), true, p->x, p->y);
    test::send_button(s.w(), false, p->x, p->y);
    return true;
  });
  s.script.wait(4);
}

TEST(LanguageComboXvfb, TheLanguageListOpensAndPicksByPointerOverSlowFrames) {
  test::WindowSession s;
  s.every_frame = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  std::string label;
  bool opened = false;
  std::optional<std::string> language;
  const auto ready = [&](int number) {
    if (number == 4) s.app().preferences.open = true;
    if (number < 8) return false;
    label = s.app().locale.get("menu.language").str();
    return widgets::find_named(label).has_value();
  };
  const auto start = [&] {
    quick_click(s, [&] { return centre_of(label); });
    s.script.then([&] {
      opened = widgets::find_named("fr").has_value();
      return true;
    });
    quick_click(s, [] { return centre_of("fr"); });
    s.script.then([&] {
      language = s.app().locale.lang;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 600, ready, start));
  ASSERT_TRUE(s.started) << "the Preferences window showed its Language box";
  EXPECT_TRUE(s.script.done());
  EXPECT_TRUE(opened) << "the click opened the list";
  EXPECT_EQ(language, "fr") << "the click on the entry chose the language";
}

}  // namespace
}  // namespace quarrend::app

// What the start screen's choices do: they reach the project workflows, the services, the options
// and the About window, so the application carries them out.
#include "app/quarrend_app.hpp"
#include "app/splash/splash_screen.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app {

void QuarrendApp::apply_splash_action(AppHost& host, const SplashAction& action) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, splash_action::NewProject>) {
          close_splash();
          new_project_guarded();
        } else if constexpr (std::is_same_v<A, splash_action::OpenProject>) {
          close_splash();
          open_guarded();
        } else if constexpr (std::is_same_v<A, splash_action::OpenRecent>) {
          close_splash();
          open_recent_guarded(a.path);
        } else if constexpr (std::is_same_v<A, splash_action::RevealInFolder>) {
          if (a.path.has_parent_path()) (void)services->open_with_desktop(a.path.parent_path().string());
        } else if constexpr (std::is_same_v<A, splash_action::ForgetRecent>) {
          const std::string text = utf8::lossy(a.path.string());
          std::erase(options.recent_files, text);
          options.save();
          splash::drop_recents(splash, host);
        } else {
          close_splash();
          dialogs.about = true;
          dialogs.about_page = AboutPage::Changelog;
        }
      },
      action);
}

}  // namespace quarrend::app

// What the start screen's choices do.
#include "app/kit/splash/start_screen_choices.hpp"

#include "app/kit/splash/splash_screen.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::splash {

void apply_choice(SplashState& state, AppContext& ctx, AppHost& host, const SplashAction& action,
                  const ChoiceTargets& targets) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, splash_action::NewProject>) {
          targets.close();
          targets.new_project();
        } else if constexpr (std::is_same_v<A, splash_action::OpenProject>) {
          targets.close();
          targets.open_project();
        } else if constexpr (std::is_same_v<A, splash_action::OpenRecent>) {
          targets.close();
          targets.open_recent(a.path);
        } else if constexpr (std::is_same_v<A, splash_action::RevealInFolder>) {
          if (a.path.has_parent_path()) (void)ctx.services->open_with_desktop(a.path.parent_path().string());
        } else if constexpr (std::is_same_v<A, splash_action::ForgetRecent>) {
          const std::string text = utf8::lossy(a.path.string());
          std::erase(ctx.options.recent_files, text);
          ctx.options.save();
          drop_recents(state, host);
        } else {
          targets.close();
          targets.show_changelog();
        }
      },
      action);
}

}  // namespace quarrend::app::splash

// What the start screen's choices do. Revealing a recent file and forgetting one are the screen's
// own; the others reach the project workflows and the About window, which the caller hands in.
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/kit/splash/state.hpp"

namespace quarrend::app::splash {

// The operations outside the screen that its choices start.
struct ChoiceTargets {
  std::function<void()> close;  // hides the screen
  std::function<void()> new_project;
  std::function<void()> open_project;
  std::function<void(const std::filesystem::path&)> open_recent;
  std::function<void()> show_changelog;
};

// Carries out one choice; every choice but revealing and forgetting a recent file closes the
// screen first.
void apply_choice(SplashState& state, AppContext& ctx, AppHost& host, const SplashAction& action,
                  const ChoiceTargets& targets);

}  // namespace quarrend::app::splash

// The start screen: illustration on the left, title, version, the two project buttons and up to
// two recent-project cards on the right. Shown once per run; a choice, Escape or a press outside
// closes it. Free functions over the screen's state and the application's context; what a choice
// does is the application's.
// UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "app/kit/splash/state.hpp"

namespace quarrend::app::splash {

// The About logo, loaded on first use: the header's icon and the picture of last resort.
using LogoSource = std::function<std::optional<render::UiTexture>()>;

// The picture: splash.png in the data folder or under assets/, else the built-in illustration,
// else the logo. The first two are read, drawn and fitted on a worker: until it is done the image
// stays empty and a frame is asked for shortly.
void load_image(SplashState& state, AppHost& host, const LogoSource& logo);
// Up to two cards of existing recent files, with their stored previews uploaded.
std::vector<SplashRecent> load_recents(const AppContext& ctx, AppHost& host);

// What a frame of the screen ended with: a choice, or a dismissal (Escape or a press outside).
struct Frame {
  std::optional<SplashAction> choice;
  bool dismissed = false;
};
// Drawn while `state.show`.
Frame draw_window(SplashState& state, AppContext& ctx, AppHost& host, bool update_busy, const LogoSource& logo);
// Drops the cards and their preview textures; they are built again on the next frame.
void drop_recents(SplashState& state, AppHost& host);
// Hides the screen; the cards' textures are retired with the frame.
void close(SplashState& state, std::vector<std::string>& retired_textures);
// Whether the screen, drawn in this frame and still open, hides all of `area` (screen points).
bool hides(const SplashState& state, Box area);

}  // namespace quarrend::app::splash

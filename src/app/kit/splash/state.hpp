// The start screen's state: whether it shows, its picture, the recent-project cards and their
// menu, and the built-in illustration; and what the user chose on it in a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/kit/jobs/job.hpp"
#include "app/kit/splash/splash.hpp"
#include "core/image/image.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

// One recent-project card of the start screen.
struct SplashRecent {
  std::optional<uint64_t> modified;  // seconds since the Unix epoch
  std::optional<std::string> preview;  // the name of its preview texture
  std::filesystem::path path;
  std::string name;
  std::string folder;
};

// What the user chose on the start screen in a frame.
namespace splash_action {
struct NewProject {};
struct OpenProject {};
struct OpenRecent {
  std::filesystem::path path;
};
struct RevealInFolder {
  std::filesystem::path path;
};
struct ForgetRecent {
  std::filesystem::path path;
};
struct ShowChangelog {};
}  // namespace splash_action
using SplashAction = std::variant<splash_action::NewProject, splash_action::OpenProject, splash_action::OpenRecent,
                                  splash_action::RevealInFolder, splash_action::ForgetRecent,
                                  splash_action::ShowChangelog>;

struct SplashState {
  bool show = false;
  std::optional<render::UiTexture> image;
  std::optional<std::vector<SplashRecent>> recents;
  bool menu_open = false;
  // The built-in illustration, the start screen's last picture before the About logo.
  std::function<std::optional<core::image::Rgba8Image>()> builtin;
  // The picture read or drawn and fitted on a worker, so that the first frame does not wait for
  // it; the screen shows its background there meanwhile. Set once the picture was settled.
  Job<core::image::Rgba8Image> picture_job;
  bool picture_settled = false;
  // Set by the window until its first frame has been shown: a picture finished before then waits
  // for the next frame. A software rasterizer compiles a program for each kind of texture a frame
  // samples, and the fitted picture's size is a kind of its own: the first frame, which builds the
  // map's programs, would compile one more, and only on the starts whose build took longer than
  // the worker (a cold shader cache).
  bool picture_held = false;
  // The window's box in the last frame that drew it; none while no frame has, and once closed.
  std::optional<splash::Box> drawn_at;
};

}  // namespace quarrend::app

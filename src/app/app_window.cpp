// The application in the real window.
#include "app/app_window.hpp"

#include <imgui.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app {
namespace {

// The longest the full font atlas and the previews wait for the start's map to be drawn.
constexpr auto kStartDrawnLatest = std::chrono::seconds(3);

}  // namespace

void WindowHost::begin_frame() {
  close_ = frame_->window.close_requested() || close_next_;
  close_next_ = false;
}

void WindowHost::cancel_close() {
  close_ = false;
  frame_->window.cancel_close();
}

void WindowHost::request_close() {
  close_next_ = true;
  frame_->repaint.request_now();
}

void WindowHost::request_repaint_after(platform::Duration delay) {
  frame_->repaint.request_after(frame_->clock.now(), delay);
}

void WindowHost::apply_theme(std::string_view name) {
  theme::apply(frame_->theme, name, frame_->window.pixels_per_point(), frame_->desktop_variant());
}

theme::Fonts* WindowHost::fonts() { return &frame_->theme.fonts; }

bool WindowHost::dark_theme() const { return theme::current_variant(frame_->theme) == theme::Variant::Dark; }

QuarrendFrameApp::QuarrendFrameApp(platform::FrameContext& frame, std::shared_ptr<platform::NativeServices> services,
                                   std::vector<std::string> args)
    : host_(frame) {
  std::optional<render::RenderState> render_state;
  if (frame.render_state) render_state = *frame.render_state;
  app_ = QuarrendApp::make(CreationContext{host_, std::move(services), std::move(args), std::move(render_state),
                                           nullptr, agent::installed_tools(), true});
}

QuarrendFrameApp::~QuarrendFrameApp() = default;

void QuarrendFrameApp::update(platform::FrameContext& frame) {
  host_.set_frame(frame);
  host_.begin_frame();
  // A window still waiting for its maximised size at the first frame may get it while that frame is
  // drawn: the frame after it must then show the new size before the build, as when the answer
  // comes later.
  if (!painted_first_frame_ && frame.window.awaiting_maximized_size()) size_awaited_ = true;
  // The programs are built in the frame after the first, which is already on screen; while a window
  // manager has still to maximise the window they wait (a few seconds at most), so that the
  // maximised window gets its frame at once rather than after the long build.
  if (painted_first_frame_ && app_->gpu_pending) {
    if (const auto wait = frame.window.awaiting_maximized_size()) {
      size_awaited_ = true;
      frame.repaint.request_after(frame.clock.now(), *wait);
    } else if (size_awaited_) {
      // This frame shows the maximised window, once it is laid out for its size (a frame begun
      // before the manager's answer is not shown); the next one builds.
      const ImGuiIO& io = ImGui::GetIO();
      const bool laid_out_for_it =
          std::lround(io.DisplaySize.x * io.DisplayFramebufferScale.x) == frame.window.framebuffer_width() &&
          std::lround(io.DisplaySize.y * io.DisplayFramebufferScale.y) == frame.window.framebuffer_height();
      if (laid_out_for_it) size_awaited_ = false;
      frame.repaint.request_now();
    } else {
      root::start_gpu(*app_);
    }
  }
  if (std::exchange(previews_due_, false)) root::start_previews(*app_);
  app_->ui(host_);
  if (painted_first_frame_) {
    app_->paint_views();
    finish_start(frame);
    return;
  }
  // The views' first GPU paint (meshes uploaded, the terrain drawn) is the longest part of the
  // first frame, and the window stays black until a frame is shown: the first frame shows the
  // interface around the views, and the next one, asked for at once, paints them.
  painted_first_frame_ = true;
  app_->paint_queue.clear();
  frame.repaint.request_now();
}

void QuarrendFrameApp::finish_start(platform::FrameContext& frame) {
  theme::Fonts& fonts = frame.theme.fonts;
  if (!fonts.held() && !app_->previews_pending) return;
  const platform::TimePoint now = frame.clock.now();
  if (!painting_since_) painting_since_ = now;
  // A start whose map never settles (no device, pages that keep failing) is finished all the same.
  if (!root::start_drawn(*app_) && now - *painting_since_ < kStartDrawnLatest) {
    frame.repaint.request_after(now, *painting_since_ + kStartDrawnLatest - now);
    return;
  }
  // The frame after the one that shows the map bakes the atlas (once this one is shown) and builds
  // the previews: it is asked for now, rather than at the next input.
  fonts.release_full();
  previews_due_ = app_->previews_pending;
  frame.repaint.request_now();
}

}  // namespace quarrend::app

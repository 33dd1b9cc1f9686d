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

// The longest the frame that builds the programs waits for the start terrain's worker.
constexpr auto kStartTerrainAwait = std::chrono::milliseconds(100);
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

Job<std::shared_ptr<core::TerrainProject>> start_terrain_ahead() { return root::make_start_terrain(); }

QuarrendFrameApp::QuarrendFrameApp(platform::FrameContext& frame, std::shared_ptr<platform::NativeServices> services,
                                   std::vector<std::string> args,
                                   Job<std::shared_ptr<core::TerrainProject>> start_terrain)
    : host_(frame) {
  std::optional<render::RenderState> render_state;
  if (frame.render_state) render_state = *frame.render_state;
  app_ = QuarrendApp::make(CreationContext{host_, std::move(services), std::move(args), std::move(render_state),
                                           nullptr, agent::installed_tools(), true, std::move(start_terrain)});
  app_->splash.picture_held = true;
}

QuarrendFrameApp::~QuarrendFrameApp() = default;

void QuarrendFrameApp::update(platform::FrameContext& frame) {
  host_.set_frame(frame);
  host_.begin_frame();
  // The first frame shown is the map's: on a software rasterizer every frame of the whole interface
  // costs tens of milliseconds, and one that showed the interface alone would put that much more
  // before the map. It comes after a pass that only lays the interface out (ImGui sizes a window,
  // and gives it its scroll bar, from the frame before), so that it shows the interface as it stays.
  if (!laid_out_) {
    laid_out_ = true;
    // That pass draws nothing, so the programs are built beside it, on a thread the window's context
    // is lent to — unless the build must wait for the window's maximised size (below). A start
    // terrain already made is taken first, so that the programs' page textures are for its grid.
    if (app_->gpu_pending && app_->render_state && !frame.window.awaiting_maximized_size()) {
      root::step_start_terrain(*app_, host_);
      root::start_gpu_beside(*app_, frame.textures, [&] { app_->ui(host_); });
      // As in the frame that builds them otherwise: a start terrain about to end is waited for, so
      // that the first frame shows the map rather than the stand-in.
      (void)app_->start_terrain.wait_for(kStartTerrainAwait);
    } else {
      app_->ui(host_);
    }
    app_->paint_queue.clear();
    frame.lay_out_only = true;
    return;
  }
  // The programs are built in the first frame shown. While a window manager has still to maximise
  // the window they wait (a few seconds at most), so that the maximised window gets its frame at
  // once rather than after the long build; the frames until then show the interface around views
  // that are not painted yet. A window still waiting at the first frame may get its size while that
  // frame is drawn: the frame after it must then show the new size before the build, as when the
  // answer comes later.
  if (app_->gpu_pending) {
    if (const auto wait = frame.window.awaiting_maximized_size()) {
      size_awaited_ = true;
      if (painted_first_frame_) frame.repaint.request_after(frame.clock.now(), *wait);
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
      // The start terrain's worker has run since the process started. One about to end is waited
      // for: this frame then shows the map, where it would show the stand-in and the map only in
      // the next frame, which on a software rasterizer costs more than the wait. The map never
      // comes later for it; only the stand-in's frame would have come sooner.
      (void)app_->start_terrain.wait_for(kStartTerrainAwait);
    }
  }
  if (std::exchange(previews_due_, false)) root::start_previews(*app_);
  // The start screen's picture comes from the frame after the first one shown, as do the 3D views
  // that the start screen hid, whose passes are made ready first.
  if (painted_first_frame_) app_->splash.picture_held = false;
  if (painted_first_frame_ && app_->scene_warm_pending) root::warm_scene(*app_);
  app_->ui(host_);
  if (painted_first_frame_ || !app_->gpu_pending) {
    painted_first_frame_ = true;
    // The first frame that paints the views shows the map without the views that the start screen
    // hides: they paint in the next frame, asked for at once.
    if (std::exchange(first_paint_, false) && root::drop_paints_under_start_screen(*app_) > 0) frame.repaint.request_now();
    app_->paint_views();
    finish_start(frame);
    return;
  }
  // A first frame whose programs wait for the window's size shows the interface around the views,
  // and the next one, asked for at once, paints them.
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

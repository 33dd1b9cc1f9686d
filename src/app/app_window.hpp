// The application in the real window: the host over the frame loop's context and the FrameApp
// that builds `QuarrendApp` and runs its `ui` every frame.
// UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/jobs/job.hpp"
#include "app/kit/platform/frame_loop.hpp"
#include "app/kit/platform/native_services.hpp"
#include "app/kit/shell/app_host.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::app {

class QuarrendApp;

// The window's side of AppHost. A close that the application itself asks for is seen by it in
// the next frame (the loop ends a frame whose close stays requested).
class WindowHost final : public AppHost {
 public:
  explicit WindowHost(platform::FrameContext& frame) : frame_(&frame) {}
  void set_frame(platform::FrameContext& frame) { frame_ = &frame; }
  // Called at the start of each frame.
  void begin_frame();

  bool close_requested() const override { return close_; }
  void cancel_close() override;
  void request_close() override;
  void maximize() override { frame_->window.maximize(); }
  void set_title(std::string_view title) override { frame_->window.set_title(title); }
  float content_width() const override { return frame_->window.content_rect().width; }
  void request_repaint() override { frame_->repaint.request_now(); }
  void request_repaint_after(platform::Duration delay) override;
  render::UiTextureStore& textures() override { return frame_->textures; }
  const platform::Clock& clock() const override { return frame_->clock; }
  void apply_theme(std::string_view name) override;
  std::vector<std::filesystem::path> take_dropped_paths() override { return frame_->window.take_dropped_paths(); }
  bool dark_theme() const override;
  bool fullscreen() const override { return frame_->window.fullscreen(); }
  void set_fullscreen(bool on) override { frame_->window.set_fullscreen(on); }
  void set_cursor_grab(bool grab) override { frame_->window.set_cursor_grab(grab); }
  void set_cursor_visible(bool visible) override { frame_->window.set_cursor_visible(visible); }
  bool has_focus() const override { return frame_->window.focused(); }
  InputFrame& input() override { return frame_->input; }
  theme::Fonts* fonts() override;

 private:
  platform::FrameContext* frame_;
  bool close_ = false;
  bool close_next_ = false;
};

// Starts the worker that makes the start's rolling terrain on few threads, for a process to start
// before its window and hand to the QuarrendFrameApp it makes then.
Job<std::shared_ptr<core::TerrainProject>> start_terrain_ahead();

class QuarrendFrameApp final : public platform::FrameApp {
 public:
  QuarrendFrameApp(platform::FrameContext& frame, std::shared_ptr<platform::NativeServices> services,
                   std::vector<std::string> args, Job<std::shared_ptr<core::TerrainProject>> start_terrain = {});
  ~QuarrendFrameApp() override;
  void update(platform::FrameContext& frame) override;
  QuarrendApp& app() { return *app_; }
  AppHost& host() { return host_; }

 private:
  // Once the start's map is drawn (or has had long enough), what waited for it: the full font
  // atlas and the previews.
  void finish_start(platform::FrameContext& frame);

  WindowHost host_;
  std::unique_ptr<QuarrendApp> app_;
  // The pass that lays the interface out before the first frame has run.
  bool laid_out_ = false;
  bool painted_first_frame_ = false;
  // No frame has painted the views yet.
  bool first_paint_ = true;
  // When the views were first painted; what waits for the start's map waits from then.
  std::optional<platform::TimePoint> painting_since_;
  // The map is drawn: the next frame builds the previews.
  bool previews_due_ = false;
  // The window waited for the window manager to maximise it: the GPU programs wait until a frame
  // laid out for the size it has now has been shown.
  bool size_awaited_ = false;
};

}  // namespace quarrend::app

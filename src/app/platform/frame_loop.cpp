// The event loop.
#include "app/platform/frame_loop.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "core/platform/log.hpp"
#include "render/gpu/context.hpp"
#include "render/vram.hpp"

namespace quarrend::platform {
namespace {

// How long a text caret stays on or off: while text is being edited the caret blinks, which
// needs a frame at each change.
constexpr auto kCaretBlink = std::chrono::milliseconds(530);

// ImGui's context and backends, torn down in reverse order of setup.
class GuiContext {
 public:
  [[nodiscard]] Status init(Window& window) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The layout is ours to store; ImGui must not write imgui.ini or logs into the working folder.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window.handle(), true)) return Error::other("cannot set up the GUI's input");
    glfw_ready_ = true;
    // The backend's own button, key and character callbacks write ImGui's state as events come,
    // so that a click or a tap between two frames is lost; those events go through the queue.
    window.queue_input_events();
    if (!ImGui_ImplOpenGL3_Init("#version 450")) return Error::other("cannot set up the GUI's renderer");
    gl_ready_ = true;
    return ok();
  }
  ~GuiContext() {
    if (gl_ready_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_ready_) ImGui_ImplGlfw_Shutdown();
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }

 private:
  bool glfw_ready_ = false;
  bool gl_ready_ = false;
};

std::optional<theme::Variant> to_variant(ColorScheme scheme) {
  switch (scheme) {
    case ColorScheme::Dark: return theme::Variant::Dark;
    case ColorScheme::Light: return theme::Variant::Light;
    case ColorScheme::Unknown: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<render::gpu::Device> window_device(const Window& window) {
  auto instance = render::gpu::Instance::from_native(window.native_context());
  if (!instance) return std::move(instance).error();
  auto adapter = instance->request_adapter();
  if (!adapter) return std::move(adapter).error();
  return adapter->request_device();
}

std::optional<theme::Variant> FrameContext::desktop_variant() const {
  return color_scheme ? to_variant(color_scheme->current()) : std::nullopt;
}

Status run_frame_loop(const WindowSettings& settings, const CreateApp& create, const FrameObserver& observer) {
  auto opened = Window::open(settings);
  if (!opened) return std::move(opened).error();
  std::unique_ptr<Window> window = std::move(*opened);
  // The window's context becomes the GUI's GPU device; without one the views stay blank.
  std::optional<render::RenderState> render_state;
  if (auto device = window_device(*window)) {
    vram::init(device->adapter_info());
    render_state = render::render_state_of(std::move(*device));
  } else {
    log::info("[gpu] no device on the window's context: " + device.error().to_string());
  }

  GuiContext gui;
  if (auto status = gui.init(*window); !status) return status;
  SteadyClock clock;
  RepaintScheduler repaint;
  window->set_input_listener([&repaint] { repaint.note_input(); });
  ColorSchemeWatcher color_scheme;
  // Printable keys are named by the character the keyboard layout gives them.
  ImGuiInput input([](int key) -> std::optional<std::string> {
    const char* name = glfwGetKeyName(key, 0);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
  });
  theme::ThemeState theme_state;
  // Declared after the GUI so that textures go before the context is torn down.
  std::unique_ptr<render::UiTextureStore> textures = render::make_gl_texture_store();
  FrameContext frame{*window, repaint, *textures, theme_state, clock, &color_scheme, InputFrame{},
                     render_state ? &*render_state : nullptr};
  std::unique_ptr<FrameApp> app = create(frame);

  uint64_t uploaded_fonts = 0;
  for (int frame_number = 1;; ++frame_number) {
    window->wait_events(repaint.wait_time(clock.now()));
    repaint.begin_frame(clock.now());

    theme::sync(theme_state, window->pixels_per_point(), frame.desktop_variant());
    if (theme_state.fonts.generation() != uploaded_fonts) {
      // The atlas was baked again (new scale, or a new apply): the renderer's copy is stale.
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      uploaded_fonts = theme_state.fonts.generation();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    window->input_queue().deliver(ImGui::GetIO());
    // What is left waits for the next frames, drawn as for fresh input.
    if (window->input_queue().pending()) repaint.note_input();

    ImGui::NewFrame();
    // This frame's input facts are gathered once ImGui has taken the backend's events and
    // before any widget runs, so that the key map can consume presses no widget then sees.
    frame.input = input.begin_frame();
    app->update(frame);
    ImGui::Render();
    input.end_frame();
    if (ImGui::GetIO().WantTextInput) repaint.request_after(clock.now(), kCaretBlink);

    const theme::Color32 background = theme::tokens_for(theme::current_variant(theme_state)).bg_base;
    render::gpu::clear_default_framebuffer(window->framebuffer_width(), window->framebuffer_height(),
                                           background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (observer) observer(frame, frame_number);
    window->swap_buffers();
    if (window->close_requested()) break;
  }
  app.reset();
  textures.reset();
  return ok();
}

}  // namespace quarrend::platform

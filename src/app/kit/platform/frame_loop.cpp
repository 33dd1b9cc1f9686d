// The event loop.
#include "app/kit/platform/frame_loop.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/kit/platform/close_signals.hpp"
#include "core/platform/log.hpp"
#include "render/gpu/context.hpp"
#include "render/vram.hpp"

namespace quarrend::app::platform {
namespace {

// How long a text caret stays on or off: while text is being edited the caret blinks, which
// needs a frame at each change.
constexpr auto kCaretBlink = std::chrono::milliseconds(530);

// ImGui's context and backends, torn down in reverse order of setup.
class GuiContext {
 public:
  // With an atlas baked ahead, the context shares it and this frees it after the context.
  [[nodiscard]] Status init(Window& window, theme::AtlasPtr atlas) {
    atlas_ = std::move(atlas);
    ImGui::CreateContext(atlas_.get());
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
  theme::AtlasPtr atlas_;
  bool glfw_ready_ = false;
  bool gl_ready_ = false;
};

// A hash of what a frame drew: its geometry, textures, clip rectangles and size. Two frames with
// the same fingerprint look the same (but for what the views paint into their textures, which
// they ask frames for themselves).
uint64_t fingerprint(const ImDrawData& draw) {
  auto bytes = [](const void* data, size_t size) {
    return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size));
  };
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); };
  mix(std::bit_cast<uint32_t>(draw.DisplaySize.x));
  mix(std::bit_cast<uint32_t>(draw.DisplaySize.y));
  for (int i = 0; i < draw.CmdListsCount; ++i) {
    const ImDrawList& list = *draw.CmdLists[i];
    mix(bytes(list.VtxBuffer.Data, static_cast<size_t>(list.VtxBuffer.size_in_bytes())));
    mix(bytes(list.IdxBuffer.Data, static_cast<size_t>(list.IdxBuffer.size_in_bytes())));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      mix(bytes(&cmd.ClipRect, sizeof cmd.ClipRect));
      mix(reinterpret_cast<uintptr_t>(cmd.TextureId));
      mix(cmd.VtxOffset);
      mix(cmd.IdxOffset);
      mix(cmd.ElemCount);
      mix(reinterpret_cast<uintptr_t>(cmd.UserCallback));
    }
  }
  return h;
}

// Clears the window to the theme's base colour.
void clear_to_theme(const Window& window, const theme::ThemeState& theme_state) {
  const theme::Color32 background = theme::tokens_for(theme::current_variant(theme_state)).bg_base;
  render::gpu::clear_default_framebuffer(window.framebuffer_width(), window.framebuffer_height(),
                                         background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f);
}

std::optional<theme::Variant> to_variant(ColorScheme scheme) {
  switch (scheme) {
    case ColorScheme::Dark: return theme::Variant::Dark;
    case ColorScheme::Light: return theme::Variant::Light;
    case ColorScheme::Unknown: return std::nullopt;
  }
  return std::nullopt;
}

std::atomic<uint64_t> g_frames_presented{0};

}  // namespace

uint64_t frames_presented() { return g_frames_presented.load(std::memory_order_acquire); }

void note_frame_presented() { g_frames_presented.fetch_add(1, std::memory_order_release); }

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

void warm_gui_draw() {
  // Read, not written, while the interface is laid out on the loop's thread.
  const ImTextureID font = ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts->TexID : ImTextureID{};
  if (!font) return;
  // The pixel at the buffer's origin, covered by one triangle of no opacity.
  ImDrawList list(nullptr);
  ImDrawCmd command;
  command.ClipRect = ImVec4(0.0f, 0.0f, 1.0f, 1.0f);
  command.TextureId = font;
  command.ElemCount = 3;
  list.CmdBuffer.push_back(command);
  for (const ImVec2 at : {ImVec2(0.0f, 0.0f), ImVec2(2.0f, 0.0f), ImVec2(0.0f, 2.0f)}) {
    list.VtxBuffer.push_back(ImDrawVert{at, ImVec2(0.0f, 0.0f), IM_COL32(0, 0, 0, 0)});
  }
  for (const ImDrawIdx index : {ImDrawIdx{0}, ImDrawIdx{1}, ImDrawIdx{2}}) list.IdxBuffer.push_back(index);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalIdxCount = 3;
  data.TotalVtxCount = 3;
  data.DisplayPos = ImVec2(0.0f, 0.0f);
  data.DisplaySize = ImVec2(1.0f, 1.0f);
  data.FramebufferScale = ImVec2(1.0f, 1.0f);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

Status run_frame_loop(const WindowSettings& settings, const CreateApp& create, const FrameObserver& observer,
                      std::unique_ptr<theme::FontBakeAhead> fonts_ahead) {
  // The first atlas takes a good part of the start: it is baked on a worker while the window and
  // its device are made, at the scale the window is expected to get (another scale bakes again).
  if (!fonts_ahead) fonts_ahead = std::make_unique<theme::FontBakeAhead>(Window::expected_pixels_per_point());
  auto opened = Window::open(settings);
  if (!opened) return std::move(opened).error();
  std::unique_ptr<Window> window = std::move(*opened);
  // The window's context becomes the GUI's GPU device; without one the views stay blank.
  std::optional<render::RenderState> render_state;
  if (auto device = window_device(*window)) {
    device->start_side_context();
    vram::init(device->adapter_info());
    render_state = render::render_state_of(std::move(*device));
  } else {
    core::log::info("[gpu] no device on the window's context: " + device.error().to_string());
  }

  // No frame of the theme's colour is shown ahead of the first one, which shows the map: a swap of
  // the whole window costs a software GPU some 10 ms, which would come before the map.
  theme::ThemeState theme_state;
  GuiContext gui;
  if (auto status = gui.init(*window, fonts_ahead->take(theme_state.fonts)); !status) return status;
  SteadyClock clock;
  RepaintScheduler repaint;
  window->set_input_listener([&repaint] { repaint.note_input(); });
  // A logout's SIGTERM (or SIGHUP) asks the window to close as its close button does, through the
  // unsaved-changes question and the quit's clean-up of the lock and the paging scratch files.
  CloseSignals close_signals([] { Window::wake(); });
  // A changed desktop preference changes the theme: the watcher wakes the idle loop to follow it.
  ColorSchemeWatcher color_scheme(std::chrono::seconds(2), [] { Window::wake(); });
  ColorScheme seen_scheme = color_scheme.current();
  // Printable keys are named by the character the keyboard layout gives them.
  ImGuiInput input([](int key) -> std::optional<std::string> {
    const char* name = glfwGetKeyName(key, 0);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
  });
  // Declared after the GUI so that textures go before the context is torn down.
  std::unique_ptr<render::UiTextureStore> textures = render::make_gl_texture_store();
  FrameContext frame{*window, repaint, *textures, theme_state, clock, &color_scheme, InputFrame{},
                     render_state ? &*render_state : nullptr};
  std::unique_ptr<FrameApp> app = create(frame);

  uint64_t uploaded_fonts = 0;
  bool withheld_last = false;  // the last frame was laid out for a size the window had left
  for (int frame_number = 1;; ++frame_number) {
    window->wait_events(repaint.wait_time(clock.now()));
    if (close_signals.take()) {
      window->request_close();
      repaint.note_input();
    }
    if (const ColorScheme scheme = color_scheme.current(); scheme != seen_scheme) {
      seen_scheme = scheme;
      repaint.note_input();
    }
    repaint.begin_frame(clock.now());

    theme::sync(theme_state, window->pixels_per_point(), frame.desktop_variant());
    if (theme_state.fonts.generation() != uploaded_fonts) {
      if (uploaded_fonts == 0) {
        // The renderer's programs and buffers, with the atlas' texture; left to its first new
        // frame, they would upload the atlas a second time and leak the texture made here.
        ImGui_ImplOpenGL3_CreateDeviceObjects();
      } else {
        // The atlas was baked again (new scale, or a new apply): the renderer's copy is stale.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
      render::gpu::clamp_context_texture(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ImGui::GetIO().Fonts->TexID)));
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
    if (std::exchange(frame.lay_out_only, false)) {
      ImGui::EndFrame();
      input.end_frame();
      repaint.request_now();
      --frame_number;
      if (window->close_requested()) break;
      continue;
    }
    ImGui::Render();
    repaint.note_output(fingerprint(*ImGui::GetDrawData()));
    input.end_frame();
    if (ImGui::GetIO().WantTextInput) repaint.request_after(clock.now(), kCaretBlink);

    clear_to_theme(*window, theme_state);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    // A frame laid out for the size the window had when it began, which the window no longer has (a
    // window manager resized it during a long frame), would show the interface cut or in a corner:
    // it is not shown, and the next frame, drawn at once, is laid out for the new size. Only one
    // frame in a row: a window resized continuously still shows its frames. The size is asked of the
    // server after the drawing, just before the frame is handed over, so that a resize while the
    // frame was drawn counts too.
    const ImDrawData& drawn = *ImGui::GetDrawData();
    frame.checked_width = window->framebuffer_width();
    frame.checked_height = window->framebuffer_height();
    const bool outgrown = std::lround(drawn.DisplaySize.x * drawn.FramebufferScale.x) != frame.checked_width ||
                          std::lround(drawn.DisplaySize.y * drawn.FramebufferScale.y) != frame.checked_height;
    if (outgrown && !withheld_last) {
      withheld_last = true;
      repaint.request_now();
      --frame_number;  // the frames count those shown
      if (window->close_requested()) break;
      continue;
    }
    withheld_last = false;

    if (observer) observer(frame, frame_number);
    window->swap_buffers();
    note_frame_presented();
    theme_state.fonts.frame_shown();
    if (window->close_requested()) break;
  }
  app.reset();
  textures.reset();
  return ok();
}

}  // namespace quarrend::app::platform

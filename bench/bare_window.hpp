// The floor of the window benchmarks: a bare GLFW + Dear ImGui window made with the program's own
// window hints, drawing one small ImGui window a frame, so that only what runs in the program's
// window differs. UI thread only; one at a time.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "app/kit/platform/window.hpp"
#include "render/gpu/context.hpp"

namespace quarrend::bench {

class BareWindow {
 public:
  BareWindow() = default;
  BareWindow(const BareWindow&) = delete;
  BareWindow& operator=(const BareWindow&) = delete;
  ~BareWindow() {
    if (!window_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
  }

  // The toolkit, the window, its context and the GUI; false when no window could be made.
  bool open() {
    if (!glfwInit()) return false;
    app::platform::set_window_hints(app::platform::WindowSettings{});
    window_ = glfwCreateWindow(1280, 720, "bare", nullptr, nullptr);
    if (!window_) {
      glfwTerminate();
      return false;
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 450");
    return true;
  }

  // One frame's events, its window with `text`, drawn but not yet shown.
  void draw(const char* text) {
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("bare");
    ImGui::TextUnformatted(text);
    ImGui::End();
    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    render::gpu::clear_default_framebuffer(w, h, 0.1f, 0.1f, 0.1f, 1.0f);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  void swap() { glfwSwapBuffers(window_); }

 private:
  GLFWwindow* window_ = nullptr;
};

}  // namespace quarrend::bench

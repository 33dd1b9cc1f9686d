// Context description, clear and read-back over OpenGL.
#include "render/gpu/context.hpp"

#include <epoxy/gl.h>

#include <algorithm>

namespace quarrend::render::gpu {
namespace {

std::string gl_text(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? std::string(text) : std::string();
}

}  // namespace

ContextInfo current_context_info() {
  ContextInfo info;
  info.vendor = gl_text(GL_VENDOR);
  info.renderer = gl_text(GL_RENDERER);
  info.version = gl_text(GL_VERSION);
  glGetIntegerv(GL_MAJOR_VERSION, &info.major);
  glGetIntegerv(GL_MINOR_VERSION, &info.minor);
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  info.core_profile = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  return info;
}

void clear_default_framebuffer(int width, int height, float r, float g, float b, float a) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> read_back_buffer(int x, int y, int width, int height, int framebuffer_height) {
  if (width <= 0 || height <= 0) return {};
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottom_up(row * static_cast<size_t>(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The default framebuffer's origin is its bottom left.
  glReadPixels(x, framebuffer_height - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<uint8_t> top_down(bottom_up.size());
  for (int r = 0; r < height; ++r) {
    std::copy_n(bottom_up.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(height - 1 - r)), row,
                top_down.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(r)));
  }
  return top_down;
}

}  // namespace quarrend::render::gpu

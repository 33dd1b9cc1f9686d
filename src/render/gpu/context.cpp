// Context description, clear, read-back and interface textures over OpenGL.
#include "render/gpu/context.hpp"

#include <epoxy/gl.h>

#include <algorithm>

namespace quarrend::render::gpu {
namespace {

// glGetString gives null for a name it does not accept or without a current context. Building a
// std::string from null is undefined, so null becomes empty text here.
std::string gl_text(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? std::string(text) : std::string();
}

// Clears the colour of the whole default framebuffer (a clear ignores the viewport).
void clear_default_colour(float r, float g, float b, float a) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Unlike the viewport, an enabled scissor rectangle does limit a clear. The test stays off
  // afterwards, and framebuffer 0 stays bound for drawing and reading.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

ContextInfo current_context_info() {
  ContextInfo info;
  info.vendor = gl_text(GL_VENDOR);
  info.renderer = gl_text(GL_RENDERER);
  info.version = gl_text(GL_VERSION);
  glGetIntegerv(GL_MAJOR_VERSION, &info.major);
  glGetIntegerv(GL_MINOR_VERSION, &info.minor);
  // Starts at 0, so a query that writes nothing reads as "not a core profile".
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  info.core_profile = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  return info;
}

void clear_default_framebuffer(int width, int height, float r, float g, float b, float a) {
  // The clear does not need the viewport; it stays set for the draws that follow.
  glViewport(0, 0, width, height);
  clear_default_colour(r, g, b, a);
}

void start_default_framebuffer_clear() {
  clear_default_colour(0.0f, 0.0f, 0.0f, 1.0f);
  glFlush();
}

std::vector<uint8_t> read_back_buffer(int x, int y, int width, int height, int framebuffer_height) {
  // Tested before the casts to size_t below, where a negative side would turn into a huge one.
  if (width <= 0 || height <= 0) return {};
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottom_up(row * static_cast<size_t>(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // Rows must be packed without gaps to fit `bottom_up`. With an alignment of 8 left by other
  // code, a row of 3 pixels would take 16 bytes instead of 12 and overrun it. The y below is
  // flipped too: in a height of 720, a rectangle at y 10 with height 100 is read from 610.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The default framebuffer's origin is its bottom left.
  glReadPixels(x, framebuffer_height - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<uint8_t> top_down(bottom_up.size());
  // Reverses the order of the rows: with a height of 3, output row 0 comes from row 2, row 1 from
  // row 1 and row 2 from row 0.
  for (int r = 0; r < height; ++r) {
    std::copy_n(bottom_up.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(height - 1 - r)), row,
                top_down.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(r)));
  }
  return top_down;
}

uint32_t context_max_texture_side() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side > 0 ? static_cast<uint32_t>(side) : 0;
}

Result<uint32_t> upload_context_texture(uint32_t existing, uint32_t width, uint32_t height,
                                        std::span<const uint8_t> rgba, bool nearest) {
  while (glGetError() != GL_NO_ERROR) {
  }  // earlier errors are not this upload's
  GLuint name = existing;
  // glCreateTextures makes the texture object at once, so the parameter calls below work before
  // any bind; a name from glGenTextures would need binding first.
  if (name == 0) glCreateTextures(GL_TEXTURE_2D, 1, &name);
  if (name == 0) return Error::other("the GL driver gave no texture name");
  // Neither filter uses mipmaps. Only level 0 is ever filled, and GL's default minifying filter
  // would make such a texture incomplete.
  const GLint gl_filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, gl_filter);
  glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, gl_filter);
  glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A mutable image, so that a replacement may change the size and keep the name.
  GLint previous = 0;
  // glTexImage2D works through the binding point, so the binding found here is put back after the
  // upload.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (glGetError() == GL_OUT_OF_MEMORY) {
    // Only a name made by this call is deleted; an existing one still belongs to the caller.
    if (existing == 0) glDeleteTextures(1, &name);
    return Error(ErrorKind::OutOfMemory, "the GL driver refused the texture's memory");
  }
  return static_cast<uint32_t>(name);
}

// Entries the driver leaves unfilled keep their 0 and are erased, so each returned name is a real
// one.
std::vector<uint32_t> create_context_textures(size_t count) {
  std::vector<uint32_t> names(count, 0);
  if (count > 0) glCreateTextures(GL_TEXTURE_2D, static_cast<GLsizei>(count), names.data());
  std::erase(names, 0u);
  return names;
}

void clamp_context_texture(uint32_t name) {
  glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

ContextTextureSize context_texture_size(uint32_t name) {
  // The level queries below raise a GL error for a name that is no texture, so it is asked about
  // first.
  if (name == 0 || !glIsTexture(name)) return {};
  GLint width = 0, height = 0;
  glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
  glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
  // Clamped before the cast, since -1 would become 4294967295.
  return {static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0))};
}

void delete_context_texture(uint32_t name) {
  const GLuint gl_name = name;
  glDeleteTextures(1, &gl_name);
}

}  // namespace quarrend::render::gpu

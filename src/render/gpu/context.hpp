// The current GL context as the window sees it: what it is (vendor, renderer, version, profile),
// the two whole-framebuffer operations the frame loop and its tests need (clear, read-back), and
// the plain RGBA textures the interface draws as images (render/ui_textures.hpp), named by the
// context's own texture names.
// Everything here runs on the thread whose context is current; nothing GL leaves this folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace quarrend::render::gpu {

struct ContextInfo {
  std::string vendor;
  std::string renderer;
  std::string version;  // the driver's version text
  int major = 0;
  int minor = 0;
  bool core_profile = false;
};

// Describes the context current on this thread.
ContextInfo current_context_info();

// Clears the colour of the whole default framebuffer of the given size to one colour (components
// 0..1). Its depth is left as it is: nothing draws into the window's framebuffer with depth (the
// views draw into targets of their own, the interface without), and on a software rasterizer
// clearing it too wrote a second whole window's worth of memory every frame.
void clear_default_framebuffer(int width, int height, float r, float g, float b, float a);

// Clears the colour of the default framebuffer and hands the clear to the driver without waiting
// for it. A software rasterizer gives a window's buffer its memory at the first draw into it, and
// its threads then fault the pages in side by side, queueing on the page tables' locks: some 9 ms
// at 1280 x 720 on 15 threads. Started on the thread the window's context is lent to while the
// first frame is laid out, that happens beside the layout instead of in the first frame's clear.
void start_default_framebuffer_clear();

// The back buffer's pixels in the rectangle (origin at the top left of a framebuffer of the
// given height), RGBA, rows top first. Read before the buffers are swapped.
std::vector<uint8_t> read_back_buffer(int x, int y, int width, int height, int framebuffer_height);

// The largest width or height a texture of the current context may have; 0 when it does not say.
uint32_t context_max_texture_side();

// Uploads 8-bit RGBA pixels (rows top first, `width` × `height`) into the 2D texture `existing` of
// the current context, or into a new one when it is 0, with edge clamping and nearest or linear
// filtering; the texture stays mutable, so a later upload may change its size. Returns the
// texture's name; a driver out of memory is an OutOfMemory error (a new texture is then deleted
// again). Earlier GL errors are discarded first, so they are not taken for this upload's.
[[nodiscard]] Result<uint32_t> upload_context_texture(uint32_t existing, uint32_t width, uint32_t height,
                                                      std::span<const uint8_t> rgba, bool nearest);

// The width and height of level 0 of a 2D texture of the current context; 0 × 0 for a name that
// is none.
struct ContextTextureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
ContextTextureSize context_texture_size(uint32_t name);

// Deletes a texture of the current context.
void delete_context_texture(uint32_t name);

// `count` new 2D textures of the current context, without images yet (for upload_context_texture
// to fill later); fewer when the driver gives fewer.
std::vector<uint32_t> create_context_textures(size_t count);

// Makes a texture of the current context clamp at its edges, as the interface's own textures do. A
// software rasterizer compiles a fragment program per sampler setting, so a texture that would only
// differ by its wrapping (the GUI's font atlas, whose coordinates never leave it) shares theirs.
void clamp_context_texture(uint32_t name);

}  // namespace quarrend::render::gpu

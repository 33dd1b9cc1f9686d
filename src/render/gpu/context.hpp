// The current GL context as the window sees it: what it is (vendor, renderer, version, profile)
// and the two whole-framebuffer operations the frame loop and its tests need (clear, read-back).
// Everything here runs on the thread whose context is current; nothing GL leaves this folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Clears the whole default framebuffer of the given size to one colour (components 0..1).
void clear_default_framebuffer(int width, int height, float r, float g, float b, float a);

// The back buffer's pixels in the rectangle (origin at the top left of a framebuffer of the
// given height), RGBA, rows top first. Read before the buffers are swapped.
std::vector<uint8_t> read_back_buffer(int x, int y, int width, int height, int framebuffer_height);

}  // namespace quarrend::render::gpu

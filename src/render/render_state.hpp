// The GUI's GPU render state: the device of the window's context, its queue and the format of
// the window's colour target. Absent when the program runs without a GPU renderer.
// UI thread only.
#pragma once

#include "render/gpu/gpu.hpp"

namespace quarrend::render {

struct RenderState {
  gpu::Device device;
  gpu::Queue queue;
  gpu::TextureFormat target_format = gpu::TextureFormat::Rgba8Unorm;
};

// The render state of the device made over a context (the window's, or a surfaceless one).
inline RenderState render_state_of(gpu::Device device) {
  RenderState state;
  state.queue = device.queue();
  state.device = std::move(device);
  return state;
}

}  // namespace quarrend::render

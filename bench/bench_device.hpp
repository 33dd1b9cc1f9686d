// The GPU device of the renderer benchmarks: EGL's surfaceless platform on the software renderer,
// with Mesa's shader cache off so every run compiles the same shaders. A benchmark without a device
// has nothing to measure, so a failure ends the run.
#pragma once

#include <cstdlib>

#include "render/gpu/gpu.hpp"

namespace quarrend::bench {

inline render::gpu::Device open_device() {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  return render::gpu::Instance::surfaceless().value().request_adapter().value().request_device().value();
}

}  // namespace quarrend::bench

// The video-memory probe's record of the graphics adapter. For now it only notes which adapter
// the window's device runs on (vendor and renderer), once per process, in the log.
#pragma once

#include <optional>
#include <string>

#include "render/gpu/context.hpp"

namespace quarrend::vram {

// Records the adapter and logs "[vram] adapter: {vendor} / {renderer} ({version})". Only the
// first call of the process counts. Callable from any thread.
void init(const render::gpu::ContextInfo& adapter);

// The adapter recorded by init, if any.
std::optional<render::gpu::ContextInfo> adapter();

}  // namespace quarrend::vram

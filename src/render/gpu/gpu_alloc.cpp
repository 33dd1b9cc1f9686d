// Buffer growth inside error scopes.
#include "render/gpu/gpu_alloc.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "core/platform/log.hpp"

namespace quarrend::render::gpu_alloc {

std::atomic<bool> REFUSED{false};

// The comparison covers both enumerators, so a third one added to AllocError would be logged as
// OutOfMemory until it gets a case here.
std::string_view name(AllocError error) { return error == AllocError::TooLarge ? "TooLarge" : "OutOfMemory"; }

std::optional<std::optional<gpu::GpuError>> ready(const gpu::ErrorScopeResult& result) {
  if (!result.ready) return std::nullopt;
  return result.error;
}

namespace {

void refuse(AllocError error) {
  REFUSED.store(true);
  core::log::info("[gpu_alloc] refus : " + std::string(name(error)));
}

}  // namespace

uint64_t grow(const gpu::Device& device, gpu::Buffer& buffer, uint64_t& capacity, uint64_t needed,
              uint64_t element_size, std::string_view label) {
  if (needed <= capacity) return needed;
  // Dividing by at least 1 keeps a zero element_size from trapping, and the outer max keeps
  // `largest` at 1 or more. With a limit of 1000 bytes and 16-byte elements it is 62: needing 40
  // gives 64 capped to 62, then 40; needing 100 gives 62 both times.
  const uint64_t largest = std::max<uint64_t>(device.limits().max_buffer_size / std::max<uint64_t>(element_size, 1), 1);
  const uint64_t first = needed < 2 ? 1 : needed >= largest ? largest : std::min(std::bit_ceil(needed), largest);
  const uint64_t second = std::min(needed, largest);
  for (const uint64_t n : {first, second}) {
    const uint64_t bytes = n * element_size;
    if (bytes > device.limits().max_buffer_size) {
      refuse(AllocError::TooLarge);
      continue;
    }
    device.push_error_scope(gpu::ErrorFilter::OutOfMemory);
    device.push_error_scope(gpu::ErrorFilter::Validation);
    gpu::Buffer grown = device.create_buffer(
        {std::string(label), bytes, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
    // Scopes pop in reverse order of pushing, so the validation result comes out first. A result
    // that is not ready counts as no error.
    const auto validation = ready(device.pop_error_scope()).value_or(std::nullopt);
    const auto oom = ready(device.pop_error_scope()).value_or(std::nullopt);
    if (oom) {
      refuse(AllocError::OutOfMemory);
      continue;
    }
    if (validation) {
      core::log::info("[gpu_alloc] validation: " + validation->message);
      refuse(AllocError::TooLarge);
      continue;
    }
    // Buffer and capacity change together, and only after both scopes came back empty, so a
    // refused attempt leaves the old pair usable.
    buffer = std::move(grown);
    capacity = n;
    return std::min(n, needed);
  }
  return std::min(capacity, needed);
}

}  // namespace quarrend::render::gpu_alloc

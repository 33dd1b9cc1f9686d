// Growing a per-instance vertex buffer without letting a refused allocation escape as an
// uncaptured error: sizes past the device's limit are refused before they are tried, the rest are
// created inside out-of-memory and validation scopes, and every refusal is logged and flagged for
// the GPU quality governor.
//
// Runs on the thread that owns the device; REFUSED may be read and cleared from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "render/gpu/gpu.hpp"

namespace quarrend::render::gpu_alloc {

// A buffer or page-texture allocation was refused since the frame loop last took the flag.
extern std::atomic<bool> REFUSED;

// Why an allocation was refused, logged by its name.
enum class AllocError : uint8_t { TooLarge, OutOfMemory };
std::string_view name(AllocError error);

// The result of an error scope if it is ready (none inside: no error), or nothing when not ready.
std::optional<std::optional<gpu::GpuError>> ready(const gpu::ErrorScopeResult& result);

// Makes `buffer` hold at least `needed` elements of `element_size` bytes when it can: tries the
// power of two at or above `needed`, then `needed` itself, both capped at what the device's
// maximum buffer size holds. A new buffer (usages Vertex and CopyDst, contents not kept) replaces
// `buffer` and `capacity` (in elements). Returns how many elements the caller may write: the
// smaller of `needed` and the capacity after the call. Never fails.
uint64_t grow(const gpu::Device& device, gpu::Buffer& buffer, uint64_t& capacity, uint64_t needed,
              uint64_t element_size, std::string_view label);

}  // namespace quarrend::render::gpu_alloc

// One-shot zstd: every compressed slot, page and payload is one frame at level 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace quarrend::core::zstd {

inline constexpr int kLevel = 3;

// Compresses the bytes into one zstd frame at level 3.
[[nodiscard]] Result<Bytes> compress(ByteSpan input, int level = kLevel);

// Decompresses a whole buffer (one or more frames) into at most `max_output` bytes. Output that
// would exceed the cap, malformed frames and trailing garbage are errors; memory is never
// reserved beyond the cap, whatever a frame header claims.
[[nodiscard]] Result<Bytes> decompress(ByteSpan input, size_t max_output);

// Decompresses a whole buffer (one or more frames) in one call straight into `out` and returns
// how many bytes it wrote; output longer than `out`, malformed frames and trailing garbage are
// errors (what `out` then holds is unspecified). Uses one reused context per thread, so callers
// on many threads at once neither share nor rebuild one.
[[nodiscard]] Result<size_t> decompress_into(ByteSpan input, std::span<uint8_t> out);

// The size the first frame of the input says it decodes to, when its header says so (every frame
// `compress` makes does); nothing for a frame without it or input that is no frame.
std::optional<uint64_t> declared_size(ByteSpan input);

}  // namespace quarrend::core::zstd

#include "core/codec/zstd.hpp"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <string>

namespace quarrend::core::zstd {

Result<Bytes> compress(ByteSpan input, int level) {
  // One context per thread, reused: building a fresh one per call (what ZSTD_compress does) puts
  // its megabyte-sized tables on newly faulted pages every time. The output is the same.
  thread_local std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!cctx) return Error(ErrorKind::OutOfMemory, "zstd: cannot create a compression context");
  // The worst-case bound, as large as the input for raw planes, is a buffer this thread keeps
  // (up to a size the tile slots stay under): a fresh one would be cleared and faulted in on every
  // call only to be cut down. Blobs are often kept (pages, undo snapshots), so what is handed back
  // is exactly the compressed size.
  constexpr size_t kKeptBound = size_t{16} << 20;
  thread_local std::unique_ptr<uint8_t[]> kept;
  thread_local size_t kept_size = 0;
  const size_t need = ZSTD_compressBound(input.size());
  std::unique_ptr<uint8_t[]> once;
  uint8_t* bound = nullptr;
  if (need > kKeptBound) {
    once.reset(new uint8_t[need]);
    bound = once.get();
  } else {
    if (kept_size < need) {
      kept.reset();
      kept.reset(new uint8_t[kKeptBound]);
      kept_size = kKeptBound;
    }
    bound = kept.get();
  }
  const size_t n = ZSTD_compressCCtx(cctx.get(), bound, need, input.data(), input.size(), level);
  if (ZSTD_isError(n)) return Error::other(std::string("zstd compression failed: ") + ZSTD_getErrorName(n));
  return Bytes(bound, bound + n);
}

namespace {

// One decompression context per thread, reused, for the same reason as the compression context.
ZSTD_DCtx* thread_dctx() {
  thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  return dctx.get();
}

}  // namespace

Result<size_t> decompress_into(ByteSpan input, std::span<uint8_t> out) {
  if (input.empty()) return Error::invalid_data("zstd: empty input");
  ZSTD_DCtx* ctx = thread_dctx();
  if (!ctx) return Error(ErrorKind::OutOfMemory, "zstd: cannot create a decompression context");
  ZSTD_DCtx_reset(ctx, ZSTD_reset_session_only);
  const size_t n = ZSTD_decompressDCtx(ctx, out.data(), out.size(), input.data(), input.size());
  if (ZSTD_isError(n)) {
    if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall) {
      return Error::invalid_data("zstd: output exceeds the " + std::to_string(out.size()) + " bytes allowed");
    }
    return Error::invalid_data(std::string("zstd: ") + ZSTD_getErrorName(n));
  }
  return n;
}

std::optional<uint64_t> declared_size(ByteSpan input) {
  const unsigned long long declared = ZSTD_getFrameContentSize(input.data(), input.size());
  if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
  return static_cast<uint64_t>(declared);
}

Result<Bytes> decompress(ByteSpan input, size_t max_output) {
  if (input.empty()) return Error::invalid_data("zstd: empty input");
  // A declared size is only a hint for the first reservation; the cap always holds.
  const std::optional<uint64_t> declared = declared_size(input);
  size_t reserve = std::min<size_t>(max_output, 1 << 20);
  if (declared) {
    if (*declared > max_output) {
      return Error::invalid_data("zstd: frame declares " + std::to_string(*declared) +
                                 " bytes, more than the " + std::to_string(max_output) + " allowed");
    }
    reserve = static_cast<size_t>(*declared);
  }

  ZSTD_DCtx* ctx = thread_dctx();
  if (!ctx) return Error(ErrorKind::OutOfMemory, "zstd: cannot create a decompression context");

  // A lone frame that declares its size (every frame `compress` makes does) is decoded in one call
  // into a buffer of exactly that size: no staging buffer is cleared and copied through, which for
  // the many small slots of a load cost more than decoding them. A frame that fails here is
  // decoded again by the streaming path below, which names the fault.
  if (declared && ZSTD_findFrameCompressedSize(input.data(), input.size()) == input.size()) {
    ZSTD_DCtx_reset(ctx, ZSTD_reset_session_only);
    Bytes whole(reserve);
    const size_t n = ZSTD_decompressDCtx(ctx, whole.data(), whole.size(), input.data(), input.size());
    if (!ZSTD_isError(n) && n == whole.size()) return whole;
  }
  ZSTD_DCtx_reset(ctx, ZSTD_reset_session_only);
  Bytes out;
  out.reserve(reserve);
  Bytes chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{input.data(), input.size(), 0};
  size_t last = 1;
  while (in.pos < in.size) {
    ZSTD_outBuffer ob{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(ctx, &ob, &in);
    if (ZSTD_isError(last)) return Error::invalid_data(std::string("zstd: ") + ZSTD_getErrorName(last));
    if (out.size() + ob.pos > max_output) {
      return Error::invalid_data("zstd: output exceeds the " + std::to_string(max_output) + " bytes allowed");
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(ob.pos));
    if (ob.pos == 0 && last != 0 && in.pos == in.size) break;
  }
  // Flush what the decoder still holds once all input is consumed.
  while (last != 0) {
    ZSTD_outBuffer ob{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(ctx, &ob, &in);
    if (ZSTD_isError(last)) return Error::invalid_data(std::string("zstd: ") + ZSTD_getErrorName(last));
    if (out.size() + ob.pos > max_output) {
      return Error::invalid_data("zstd: output exceeds the " + std::to_string(max_output) + " bytes allowed");
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(ob.pos));
    if (ob.pos == 0) break;
  }
  if (last != 0) return Error::invalid_data("zstd: truncated frame");
  return out;
}

}  // namespace quarrend::core::zstd

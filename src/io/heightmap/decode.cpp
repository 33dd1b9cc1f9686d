#include "io/heightmap/decode.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <memory>
#include <utility>

#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"
#include "io/image/decode.hpp"

namespace quarrend::io::heightmap {
namespace {

constexpr int kDebandPasses = 24;

std::string name_of(const std::filesystem::path& path) {
  std::string stem = path.stem().string();
  if (!utf8::is_valid(stem)) return "heightmap";
  return stem;
}

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }
Error cancelled() { return Error(ErrorKind::Cancelled, "heightmap decoding stopped"); }
void step(Progress* progress) {
  if (progress != nullptr) progress->step();
}

// One picture read, decoded and analysed, with a look at `stop` between the steps. The file's
// bytes go before the analysis, which needs only the samples.
Result<DecodedHeightmap> decode_one(const std::filesystem::path& path, const std::atomic<bool>* stop,
                                    Progress* progress) {
  const image::DecodeLimits limits;
  if (stopped(stop)) return cancelled();
  auto bytes = core::read_whole_file(path, limits.max_file_bytes);
  if (!bytes) return std::move(bytes).error().context("opening " + path.string());
  step(progress);
  if (stopped(stop)) return cancelled();
  auto grey = image::decode_grey16(*bytes, limits);
  if (!grey) return std::move(grey).error().context("decoding " + path.string());
  bytes = Bytes{};
  step(progress);
  if (grey->width == 0 || grey->height == 0) return Error::invalid_data("heightmap image is empty");
  if (stopped(stop)) return cancelled();
  DecodedHeightmap picture =
      DecodedHeightmap::from_raw(std::move(grey->pixels), grey->width, grey->height, name_of(path));
  step(progress);
  return picture;
}

// The width × height of a PNG's header: the signature, then the IHDR chunk (length, type, width,
// height as big-endian 32-bit numbers). None when the file does not start so.
std::optional<uint64_t> png_declared_pixels(const std::filesystem::path& path) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Result<core::File> file = core::File::open_regular(path);
  if (!file) return std::nullopt;
  Result<Bytes> head = file->read_at(0, 24);
  if (!head || head->size() < 24) return std::nullopt;
  const Bytes& b = *head;
  if (!std::equal(std::begin(kSignature), std::end(kSignature), b.begin())) return std::nullopt;
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
  const auto be32 = [&](size_t at) {
    return uint64_t{b[at]} << 24 | uint64_t{b[at + 1]} << 16 | uint64_t{b[at + 2]} << 8 | uint64_t{b[at + 3]};
  };
  return be32(16) * be32(20);
}

uint64_t file_bytes(const std::filesystem::path& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

DecodedHeightmap DecodedHeightmap::from_raw(std::vector<uint16_t> samples, size_t width, size_t height,
                                            std::string name) {
  // 256 KiB: on the heap, since worker threads have small stacks.
  auto histogram = std::make_unique<std::array<uint32_t, 65536>>();
  histogram->fill(0);
  for (uint16_t s : samples) ++(*histogram)[s];
  DecodedHeightmap d;
  const auto used = [&](size_t v) { return (*histogram)[v] != 0; };
  for (size_t v = 0; v < 65536; ++v) {
    if (used(v)) {
      d.min = static_cast<uint16_t>(v);
      break;
    }
  }
  for (size_t v = 65536; v-- > 0;) {
    if (used(v)) {
      d.max = static_cast<uint16_t>(v);
      break;
    }
  }
  d.quantum = detect_quantum(*histogram, samples.size());
  d.samples = std::move(samples);
  d.name = std::move(name);
  d.width = width;
  d.height = height;
  return d;
}

Result<std::vector<DecodedHeightmap>> decode_heightmaps(std::span<const std::filesystem::path> paths,
                                                       const std::atomic<bool>* stop, Progress* progress) {
  std::vector<std::optional<Result<DecodedHeightmap>>> slots(paths.size());
  std::atomic<bool> failed{false};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, paths.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      if (failed.load(std::memory_order_relaxed)) return;
      slots[i] = decode_one(paths[i], stop, progress);
      if (!*slots[i]) failed.store(true, std::memory_order_relaxed);
    }
  });
  if (stopped(stop)) return cancelled();
  std::vector<DecodedHeightmap> pictures;
  pictures.reserve(paths.size());
  for (auto& slot : slots) {
    if (slot && !*slot) return std::move(slot->error());
  }
  for (auto& slot : slots) pictures.push_back(std::move(**slot));
  return pictures;
}

uint64_t heightmap_decode_estimate(std::span<const std::filesystem::path> paths) {
  uint64_t total = 0;
  for (const std::filesystem::path& path : paths) {
    const uint64_t cost = png_declared_pixels(path).value_or(file_bytes(path));
    total = cost > UINT64_MAX - total ? UINT64_MAX : total + cost;
  }
  return total;
}

uint16_t detect_quantum(std::span<const uint32_t> histogram, uint64_t n) {
  std::vector<std::pair<uint32_t, uint16_t>> values;  // (count, grey)
  for (size_t v = 0; v < histogram.size() && v < 65536; ++v) {
    if (histogram[v] != 0) values.emplace_back(histogram[v], static_cast<uint16_t>(v));
  }
  // Largest count first; equal counts in grey order, so the result never depends on anything else.
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const auto threshold = static_cast<uint64_t>(static_cast<double>(n) * 0.95);
  std::vector<uint16_t> dominant;
  uint64_t sum = 0;
  for (const auto& [count, grey] : values) {
    dominant.push_back(grey);
    sum += count;
    if (sum >= threshold) break;
  }
  if (dominant.size() < 2) return 1;
  std::sort(dominant.begin(), dominant.end());
  std::vector<uint16_t> steps;
  steps.reserve(dominant.size() - 1);
  for (size_t i = 1; i < dominant.size(); ++i) steps.push_back(static_cast<uint16_t>(dominant[i] - dominant[i - 1]));
  std::sort(steps.begin(), steps.end());
  return steps[steps.size() / 2];
}

std::vector<uint16_t> deband_quantized(std::span<const uint16_t> s, size_t w, size_t h, uint16_t quantum) {
  const int32_t half = quantum / 2;
  std::vector<uint16_t> out(s.begin(), s.end());
  if (half == 0 || w == 0 || h == 0) return out;
  std::vector<int16_t> cur(w * h, 0), next(w * h, 0);
  for (int pass = 0; pass < kDebandPasses; ++pass) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, h, 1), [&](const tbb::blocked_range<size_t>& rows) {
      for (size_t y = rows.begin(); y != rows.end(); ++y) {
        const size_t row = y * w;
        const size_t up = y == 0 ? row : row - w;
        const size_t down = y + 1 == h ? row : row + w;
        for (size_t x = 0; x < w; ++x) {
          const size_t i = row + x;
          const size_t left = x == 0 ? i : i - 1;
          const size_t right = x + 1 == w ? i : i + 1;
          const auto v = [&](size_t j) { return int32_t{s[j]} + cur[j]; };
          const int32_t sum = v(left) + v(right) + v(up + x) + v(down + x);
          // A right shift of a signed value is floor division in C++20, also below zero (a
          // sample of 0 with a negative correction).
          const int32_t mean = (sum + 2) >> 2;
          next[i] = static_cast<int16_t>(std::clamp(mean - int32_t{s[i]}, -half, half));
        }
      }
    });
    std::swap(cur, next);
  }
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(std::clamp(int32_t{s[i]} + cur[i], 0, 65535));
  return out;
}

Result<DecodedHeightmap> decode_heightmap_png(const std::filesystem::path& path) {
  return decode_one(path, nullptr, nullptr);
}

}  // namespace quarrend::io::heightmap

#include "io/import/worldpainter/layerdata.hpp"

#include <algorithm>
#include <cstring>

namespace quarrend::io::worldpainter {
namespace {

// The words of a bit set object (its "bits" long array), or none.
const std::vector<int64_t>* bit_words(const Handles& handles, ItemId data) {
  auto obj = handles.as_obj(data);
  const jser::Array* a = obj ? obj->array_field("bits") : nullptr;
  return a ? std::get_if<std::vector<int64_t>>(&a->data) : nullptr;
}

// A byte array of at least `n` elements, or none.
const std::vector<int8_t>* byte_array(const Handles& handles, ItemId data, size_t n) {
  const jser::Array* a = handles.as_array(data);
  const auto* bytes = a ? std::get_if<std::vector<int8_t>>(&a->data) : nullptr;
  return bytes && bytes->size() >= n ? bytes : nullptr;
}

}  // namespace

std::optional<WpDataSize> data_size_named(std::string_view constant) {
  if (constant == "BIT") return WpDataSize::Bit;
  if (constant == "NIBBLE") return WpDataSize::Nibble;
  if (constant == "BYTE") return WpDataSize::Byte;
  if (constant == "BIT_PER_CHUNK") return WpDataSize::BitPerChunk;
  if (constant == "NONE") return WpDataSize::None;
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> decode(const Handles& handles, ItemId data, WpDataSize size) {
  switch (size) {
    case WpDataSize::Bit: {
      const auto* words = bit_words(handles, data);
      if (!words) return std::nullopt;
      std::vector<uint8_t> out(kTileCells, 0);
      const size_t n = std::min(words->size(), kTileCells / 64);
      for (size_t w = 0; w < n; ++w) {
        const auto bits = static_cast<uint64_t>((*words)[w]);
        for (size_t b = 0; b < 64; ++b) out[w * 64 + b] = (bits >> b) & 1 ? 255 : 0;
      }
      return out;
    }
    case WpDataSize::Nibble: {
      const auto* bytes = byte_array(handles, data, kTileCells / 2);
      if (!bytes) return std::nullopt;
      std::vector<uint8_t> out(kTileCells);
      for (size_t k = 0; k < kTileCells / 2; ++k) {
        const auto v = static_cast<uint8_t>((*bytes)[k]);
        out[2 * k] = static_cast<uint8_t>((v & 15) * 17);
        out[2 * k + 1] = static_cast<uint8_t>((v >> 4) * 17);
      }
      return out;
    }
    case WpDataSize::Byte: {
      const auto* bytes = byte_array(handles, data, kTileCells);
      if (!bytes) return std::nullopt;
      std::vector<uint8_t> out(kTileCells);
      std::memcpy(out.data(), bytes->data(), kTileCells);
      return out;
    }
    case WpDataSize::BitPerChunk: {
      const auto* words = bit_words(handles, data);
      if (!words) return std::nullopt;
      std::vector<uint8_t> out(kTileCells, 0);
      if (words->empty()) return out;
      const auto bits = static_cast<uint64_t>(words->front());
      for (size_t i = 0; i < kTileCells; ++i) {
        const size_t r = i / 128, c = i % 128;
        out[i] = (bits >> ((r / 16) * 8 + c / 16)) & 1 ? 255 : 0;
      }
      return out;
    }
    case WpDataSize::None: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quarrend::io::worldpainter

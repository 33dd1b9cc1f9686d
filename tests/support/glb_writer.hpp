// Writes small GLB files for the model reader's tests and fuzz seeds: a JSON document built with
// nlohmann's value tree and one binary buffer that buffer views and accessors point into.
//
//   GlbWriter glb;
//   const int pos = glb.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
//   const int idx = glb.add_indices<uint16_t>({0, 1, 2});
//   glb.doc["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}}}}}};
//   glb.doc["nodes"] = {{{"mesh", 0}}};
//   glb.doc["scenes"] = {{{"nodes", {0}}}};
//   Bytes file = glb.bytes();
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bytes.hpp"

namespace quarrend::test {

// glTF component type codes.
inline constexpr int kGlUnsignedByte = 5121;
inline constexpr int kGlUnsignedShort = 5123;
inline constexpr int kGlUnsignedInt = 5125;
inline constexpr int kGlFloat = 5126;

class GlbWriter {
 public:
  nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
  Bytes bin;  // the binary chunk, buffer 0

  // Appends the bytes (from a 4-byte boundary) as a new buffer view; returns its index.
  int add_view(ByteSpan data, size_t stride = 0) {
    while (bin.size() % 4) bin.push_back(0);
    nlohmann::json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", data.size()}};
    if (stride) view["byteStride"] = stride;
    bin.insert(bin.end(), data.begin(), data.end());
    return append("bufferViews", std::move(view));
  }

  int add_accessor(int view, int component_type, size_t count, const std::string& type, bool normalized = false,
                   size_t byte_offset = 0) {
    nlohmann::json a = {{"bufferView", view}, {"componentType", component_type}, {"count", count}, {"type", type}};
    if (normalized) a["normalized"] = true;
    if (byte_offset) a["byteOffset"] = byte_offset;
    return append("accessors", std::move(a));
  }

  // A tightly packed accessor over new data; `type` is "SCALAR", "VEC2", "VEC3" or "VEC4".
  template <class T>
  int add_values(const std::vector<T>& values, int component_type, const std::string& type, bool normalized = false) {
    const size_t per = type == "SCALAR" ? 1 : static_cast<size_t>(type.back() - '0');
    const int view = add_view(ByteSpan(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)));
    return add_accessor(view, component_type, values.size() / per, type, normalized);
  }
  int add_floats(const std::vector<float>& values, const std::string& type) {
    return add_values(values, kGlFloat, type);
  }
  template <class T>
  int add_indices(const std::vector<T>& values) {
    const int type = sizeof(T) == 1 ? kGlUnsignedByte : sizeof(T) == 2 ? kGlUnsignedShort : kGlUnsignedInt;
    return add_values(values, type, "SCALAR");
  }

  // The file: header, JSON chunk padded with spaces, binary chunk padded with zeros (when there is
  // one). Buffer 0 is declared here unless the document already lists buffers.
  Bytes bytes() const {
    nlohmann::json d = doc;
    Bytes data = bin;
    while (data.size() % 4) data.push_back(0);
    if (!data.empty() && !d.contains("buffers")) d["buffers"] = {{{"byteLength", bin.size()}}};
    std::string json = d.dump();
    while (json.size() % 4) json.push_back(' ');
    Bytes out;
    const auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const size_t total = 12 + 8 + json.size() + (data.empty() ? 0 : 8 + data.size());
    out.reserve(total);
    for (const char c : {'g', 'l', 'T', 'F'}) out.push_back(static_cast<uint8_t>(c));
    u32(2);
    u32(static_cast<uint32_t>(total));
    u32(static_cast<uint32_t>(json.size()));
    u32(0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    if (!data.empty()) {
      u32(static_cast<uint32_t>(data.size()));
      u32(0x004E4942);  // "BIN\0"
      out.insert(out.end(), data.begin(), data.end());
    }
    return out;
  }

 private:
  int append(const char* list, nlohmann::json value) {
    auto& l = doc[list];
    if (l.is_null()) l = nlohmann::json::array();
    l.push_back(std::move(value));
    return static_cast<int>(l.size() - 1);
  }
};

}  // namespace quarrend::test

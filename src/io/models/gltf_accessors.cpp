/*
 * Turns glTF accessors into vectors of floats or indices. read_vectors and read_indices both start
 * with checked_span, which follows the accessor to its buffer view and buffer and returns a Span
 * holding a pointer, a count and a stride. Their loops then do no bounds checks of their own, so a
 * new reader must go through checked_span too. load copies one component's raw bytes, and
 * component turns them into a float for read_vectors.
 */
#include "io/models/gltf_accessors.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace quarrend::io::models::gltf {
namespace {

static_assert(std::endian::native == std::endian::little, "glTF data is little-endian");

// An accessor's elements, proven to lie inside their buffer.
struct Span {
  // Points into the model's own buffer, so a Span is usable only while the model is alive and its
  // buffers are unchanged; null when count is 0.
  const uint8_t* first = nullptr;
  size_t count = 0;
  size_t stride = 0;
  int component_type = 0;
  int components = 0;
  bool normalized = false;
};

// A type without a case here, such as double, gives 0, which checked_span turns into an error.
int component_bytes(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

int element_components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;  // matrices are never vertex data we read
  }
}

Error invalid(int accessor, const std::string& what) {
  return Error::invalid_data("accesseur glTF " + std::to_string(accessor) + " : " + what);
}

Result<Span> checked_span(const tinygltf::Model& model, int index) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return invalid(index, "inexistant");
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
  if (a.sparse.isSparse) return invalid(index, "accesseur creux non pris en charge");
  Span s;
  s.component_type = a.componentType;
  s.components = element_components(a.type);
  s.normalized = a.normalized;
  s.count = a.count;
  const int bytes = component_bytes(a.componentType);
  if (bytes == 0) return invalid(index, "type de composante " + std::to_string(a.componentType) + " non pris en charge");
  if (s.components == 0) return invalid(index, "type d'élément " + std::to_string(a.type) + " non pris en charge");
  if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) {
    return invalid(index, "vue de tampon " + std::to_string(a.bufferView) + " inexistante");
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
    return invalid(index, "tampon " + std::to_string(view.buffer) + " inexistant");
  }
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  // The offset is compared first so that the subtraction cannot wrap; adding offset and length
  // instead could overflow and let a huge view pass.
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
    return invalid(index, "la vue de tampon (" + std::to_string(view.byteOffset) + " + " +
                              std::to_string(view.byteLength) + " octets) dépasse son tampon de " +
                              std::to_string(data.size()) + " octets");
  }
  const size_t element = static_cast<size_t>(bytes) * static_cast<size_t>(s.components);
  // A byteStride of 0 means tightly packed elements. Interleaved data gives a larger one: a
  // 12-byte position in a 32-byte vertex has stride 32.
  s.stride = view.byteStride == 0 ? element : view.byteStride;
  // Also keeps the stride above 0, since element is at least 1, so the division below is defined.
  if (s.stride < element) return invalid(index, "pas de " + std::to_string(s.stride) + " octets plus court qu'un élément");
  // Returns before count - 1 could wrap; first stays null, and the readers' loops then run zero
  // times.
  if (s.count == 0) return s;
  // offset + (count - 1) × stride + element ≤ byteLength, without overflow.
  const size_t room = view.byteLength;
  // Three packed float VEC3 in a 36-byte view: element is 12, (36 - 0 - 12) / 12 leaves 2 further
  // strides, and 3 - 1 = 2 fits; a fourth element would be refused. The order of the tests
  // matters, as each one keeps the next subtraction from wrapping.
  const bool fits = a.byteOffset <= room && element <= room - a.byteOffset &&
                    (s.count - 1) <= (room - a.byteOffset - element) / s.stride;
  if (!fits) {
    return invalid(index, std::to_string(s.count) + " éléments à partir de l'octet " + std::to_string(a.byteOffset) +
                              " dépassent la vue de tampon de " + std::to_string(room) + " octets");
  }
  s.first = data.data() + view.byteOffset + a.byteOffset;
  return s;
}

// Offsets and strides are not checked for alignment, so p may be misaligned; memcpy is defined
// there, a cast and dereference would not be.
template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One component as float; normalized integers map onto 0..1 (unsigned) or -1..1 (signed).
float component(const uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
      const float v = load<uint8_t>(p);
      return normalized ? v / 255.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const float v = load<int8_t>(p);
      // Signed types have one more negative value than positive ones: -128 / 127 is about -1.008
      // and is clamped to -1.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      const float v = load<uint16_t>(p);
      return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      const float v = load<int16_t>(p);
      return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      const auto v = static_cast<float>(load<uint32_t>(p));
      return normalized ? v / 4294967295.0f : v;
    }
    default: return 0.0f;  // refused by checked_span
  }
}

}  // namespace

Result<std::vector<std::array<float, 4>>> read_vectors(const tinygltf::Model& model, int accessor,
                                                       std::initializer_list<int> allowed_components) {
  QRN_TRY(const Span s, checked_span(model, accessor));
  if (std::find(allowed_components.begin(), allowed_components.end(), s.components) == allowed_components.end()) {
    return invalid(accessor, std::to_string(s.components) + " composantes par élément inattendues");
  }
  const size_t bytes = static_cast<size_t>(component_bytes(s.component_type));
  // checked_span has shown that count elements fit in the view, so the declared count alone cannot
  // force a huge allocation: it is at most 16 bytes per byte of the view.
  std::vector<std::array<float, 4>> out(s.count, std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f});
  for (size_t i = 0; i < s.count; ++i) {
    const uint8_t* p = s.first + i * s.stride;
    for (int c = 0; c < s.components; ++c) out[i][c] = component(p + c * bytes, s.component_type, s.normalized);
  }
  return out;
}

Result<std::vector<uint32_t>> read_indices(const tinygltf::Model& model, int accessor) {
  QRN_TRY(const Span s, checked_span(model, accessor));
  if (s.components != 1) return invalid(accessor, "des indices doivent être des scalaires");
  // Values are only widened to 32 bits here; whether they name an existing vertex is for the
  // caller to check, as append_primitive does.
  std::vector<uint32_t> out(s.count);
  for (size_t i = 0; i < s.count; ++i) {
    const uint8_t* p = s.first + i * s.stride;
    switch (s.component_type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = load<uint8_t>(p); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i] = load<uint16_t>(p); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: out[i] = load<uint32_t>(p); break;
      default: return invalid(accessor, "des indices doivent être des entiers non signés de 8, 16 ou 32 bits");
    }
  }
  return out;
}

}  // namespace quarrend::io::models::gltf

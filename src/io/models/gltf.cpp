#include "io/models/gltf.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/file.hpp"
#include "core/text/quote.hpp"
#include "io/image/decode.hpp"
#include "io/models/gltf_mesh.hpp"

namespace quarrend::io::models {
namespace {

// ---- Checks made before the library parses anything ----

uint32_t le32(ByteSpan b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The JSON chunk of a GLB container, or nothing when the container is malformed (the library
// then refuses it with its own message).
std::optional<std::string_view> json_chunk(ByteSpan b) {
  // Header: "glTF", version, total length; then the first chunk: length, type "JSON", data.
  if (b.size() < 20 || std::memcmp(b.data(), "glTF", 4) != 0) return std::nullopt;
  const uint64_t length = le32(b, 12);
  if (le32(b, 16) != 0x4E4F534Au || length > b.size() - 20) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(b.data()) + 20, length);
}

// The deepest nesting of arrays and objects, counted outside strings. The library turns extras
// and extensions into values recursively, so a deep document would exhaust the stack.
int json_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

// Buffers: only one may take the binary chunk (the library would copy the chunk once for each
// buffer without a URI), and a URI must carry its data inline: a model never reads other files.
Status check_document(std::string_view json_text) {
  if (json_depth(json_text) > kMaxGltfJsonDepth) {
    return Error::invalid_data("JSON glTF trop imbriqué (plus de " + std::to_string(kMaxGltfJsonDepth) + " niveaux)");
  }
  const auto doc = nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return ok();  // the library reports the syntax error
  const auto buffers = doc.find("buffers");
  if (buffers == doc.end() || !buffers->is_array()) return ok();
  size_t chunk_users = 0;
  for (const auto& buffer : *buffers) {
    if (!buffer.is_object()) continue;
    const auto uri = buffer.find("uri");
    if (uri == buffer.end()) {
      if (++chunk_users > 1) return Error::invalid_data("plusieurs tampons glTF désignent le bloc binaire");
      continue;
    }
    if (uri->is_string() && !uri->get_ref<const std::string&>().starts_with("data:")) {
      return Error(ErrorKind::Unsupported,
                   "tampon glTF externe non pris en charge : " + core::debug_quoted(uri->get_ref<const std::string&>()));
    }
  }
  return ok();
}

// ---- Picture decoding through io/image ----

struct PictureHook {
  const tinygltf::Model* model = nullptr;
  uint64_t pixels_left = kMaxGltfPicturePixels;
};

// The library's image-loader hook. Pictures of buffer views get here with the view's bytes, which
// the library has not bounded by its buffer: the view is checked first.
bool decode_picture(tinygltf::Image* image, const int image_index, std::string* err, std::string*, int, int,
                    const unsigned char* bytes, int size, void* user) {
  auto& hook = *static_cast<PictureHook*>(user);
  const auto fail = [&](const std::string& what) {
    if (err) *err += "image " + std::to_string(image_index) + " : " + what;
    return false;
  };
  if (image->bufferView >= 0) {
    const auto& views = hook.model->bufferViews;
    if (static_cast<size_t>(image->bufferView) >= views.size()) return fail("vue de tampon inexistante");
    const tinygltf::BufferView& view = views[static_cast<size_t>(image->bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= hook.model->buffers.size()) return fail("tampon inexistant");
    const size_t have = hook.model->buffers[static_cast<size_t>(view.buffer)].data.size();
    if (view.byteOffset > have || view.byteLength > have - view.byteOffset || view.byteLength > INT_MAX) {
      return fail("la vue de tampon dépasse son tampon de " + std::to_string(have) + " octets");
    }
  }
  if (size < 0) return fail("taille négative");
  image::DecodeLimits limits;
  limits.max_pixels = hook.pixels_left;
  auto rgba = image::decode_rgba8(ByteSpan(bytes, static_cast<size_t>(size)), limits);
  if (!rgba) return fail(rgba.error().to_string());
  hook.pixels_left -= rgba->pixel_count();
  image->width = static_cast<int>(rgba->width);
  image->height = static_cast<int>(rgba->height);
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(rgba->pixels);
  return true;
}

// ---- Reading ----

Result<Mesh> read_glb(ByteSpan bytes) {
  if (bytes.size() > UINT_MAX) return Error::invalid_data("fichier GLB de plus de 4 Gio");
  if (const auto json = json_chunk(bytes)) QRN_CHECK(check_document(*json));
  tinygltf::Model model;
  PictureHook hook{&model};
  std::string err, warn;
  try {
    tinygltf::TinyGLTF reader;
    reader.SetImageLoader(&decode_picture, &hook);
    if (!reader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()))) {
      while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
      return Error::invalid_data(err.empty() ? "document glTF illisible" : err);
    }
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "mémoire insuffisante pour le document glTF");
  } catch (const std::exception& e) {
    return Error::invalid_data(std::string("document glTF illisible : ") + e.what());
  }
  try {
    return gltf::build_mesh(model);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "mémoire insuffisante pour le maillage glTF");
  }
}

}  // namespace

Result<Mesh> load_gltf(const std::filesystem::path& path) {
  const auto context = [&] { return "lecture glTF " + path.string(); };
  auto bytes = core::read_whole_file(path, kMaxModelFileBytes);
  if (!bytes) return std::move(bytes).error().context(context());
  return read_glb(*bytes).with_context(context);
}

Result<Mesh> load_gltf_bytes(ByteSpan bytes) { return read_glb(bytes).context("lecture glTF en mémoire"); }

}  // namespace quarrend::io::models

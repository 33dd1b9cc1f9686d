/*
 * Registers the model formats and picks one by file extension. load_model_any reduces the path's
 * extension to lower case, asks the formats in kFormats for their extensions and hands the path to
 * the first that claims it; the content is not looked at to choose. The format classes only
 * forward to their readers, apart from the UTF-8 check on OBJ bytes.
 */
#include "io/models/model_format.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/text/quote.hpp"
#include "core/text/utf8.hpp"
#include "io/models/gltf.hpp"
#include "io/models/obj.hpp"

namespace quarrend::io::models {
namespace {

// Lower case and without the dot, as load_model_any compares exactly after lowering the path's
// extension.
constexpr std::array<std::string_view, 1> kObjExtensions{"obj"};
constexpr std::array<std::string_view, 1> kGltfExtensions{"glb"};

const ObjFormat kObj{};
const GltfFormat kGltf{};
const std::array<const ModelFormat*, 2> kFormats{&kObj, &kGltf};

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are whatever the
// locale.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::span<const std::string_view> ObjFormat::extensions() const { return kObjExtensions; }
Result<Mesh> ObjFormat::load(const std::filesystem::path& path) const { return load_obj(path); }
Result<Mesh> ObjFormat::load_bytes(ByteSpan bytes) const {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!utf8::is_valid(text)) return Error::invalid_data("texte UTF-8 invalide").context("obj non UTF-8");
  return load_obj_text(text);
}

std::span<const std::string_view> GltfFormat::extensions() const { return kGltfExtensions; }
Result<Mesh> GltfFormat::load(const std::filesystem::path& path) const { return load_gltf(path); }
Result<Mesh> GltfFormat::load_bytes(ByteSpan bytes) const { return load_gltf_bytes(bytes); }

std::span<const ModelFormat* const> model_formats() { return kFormats; }

std::vector<std::string> supported_extensions() {
  std::vector<std::string> out;
  for (const ModelFormat* format : kFormats) {
    for (const std::string_view ext : format->extensions()) out.emplace_back(ext);
  }
  return out;
}

Result<Mesh> load_model_any(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);  // the dot
  // An extension that is not UTF-8 becomes empty, matches no format and ends in the unsupported
  // error.
  if (!utf8::is_valid(ext)) ext.clear();
  ext = lower_ascii(ext);
  for (const ModelFormat* format : kFormats) {
    const auto claimed = format->extensions();
    if (std::find(claimed.begin(), claimed.end(), ext) != claimed.end()) return format->load(path);
  }
  return Error(ErrorKind::Unsupported, "format de modèle 3D non supporté : " + core::debug_quoted(ext));
}

}  // namespace quarrend::io::models

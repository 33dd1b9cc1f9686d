// The model formats behind one interface, chosen by file extension: OBJ and GLB. The model import
// window filters its file picker with `supported_extensions` and loads with `load_model_any`.
//
// The formats are stateless; any thread.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "io/models/mesh.hpp"

namespace quarrend::io::models {

class ModelFormat {
 public:
  virtual ~ModelFormat() = default;
  // The lower-case extensions (without the dot) the format claims.
  virtual std::span<const std::string_view> extensions() const = 0;
  [[nodiscard]] virtual Result<Mesh> load(const std::filesystem::path& path) const = 0;
  [[nodiscard]] virtual Result<Mesh> load_bytes(ByteSpan bytes) const = 0;
};

class ObjFormat final : public ModelFormat {
 public:
  std::span<const std::string_view> extensions() const override;
  [[nodiscard]] Result<Mesh> load(const std::filesystem::path& path) const override;
  // Bytes that are not UTF-8 fail with the context "obj non UTF-8".
  [[nodiscard]] Result<Mesh> load_bytes(ByteSpan bytes) const override;
};

class GltfFormat final : public ModelFormat {
 public:
  std::span<const std::string_view> extensions() const override;
  [[nodiscard]] Result<Mesh> load(const std::filesystem::path& path) const override;
  [[nodiscard]] Result<Mesh> load_bytes(ByteSpan bytes) const override;
};

// The registered formats, OBJ then GLB.
std::span<const ModelFormat* const> model_formats();

// Every registered format's extensions in registry order: "obj", "glb".
std::vector<std::string> supported_extensions();

// By the path's extension, ASCII case ignored. Another extension, a missing one or one that is
// not UTF-8 is refused with "format de modèle 3D non supporté : " and the extension quoted. The
// text form of glTF (.gltf) is refused too: it names other files, which a model never reads.
[[nodiscard]] Result<Mesh> load_model_any(const std::filesystem::path& path);

}  // namespace quarrend::io::models

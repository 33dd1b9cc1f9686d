// The named texture table and its two stores: the null store and the GL store.
#include "render/ui_textures.hpp"

#include <epoxy/gl.h>

namespace quarrend::render {

Result<UiTexture> UiTextureStore::set(std::string_view name, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> rgba, TextureFilter filter) {
  const auto context = [&] { return "texture \"" + std::string(name) + "\""; };
  if (width == 0 || height == 0) return Error::invalid_data("empty size").context(context());
  const uint32_t limit = max_side();
  if (width > limit || height > limit) {
    return Error(ErrorKind::Unsupported, std::to_string(width) + " x " + std::to_string(height) +
                                             " exceeds the device's " + std::to_string(limit) + " pixels a side")
        .context(context());
  }
  const uint64_t expected = uint64_t{width} * height * 4;
  if (rgba.size() != expected) {
    return Error::invalid_data(std::to_string(rgba.size()) + " bytes of pixels, " + std::to_string(expected) +
                               " expected")
        .context(context());
  }
  auto it = textures_.find(name);
  const std::uintptr_t existing = it == textures_.end() ? 0 : it->second.id;
  auto id = upload(existing, width, height, rgba, filter);
  if (!id) return std::move(id).error().context(context());
  const UiTexture texture{*id, width, height, filter};
  if (it == textures_.end()) {
    textures_.emplace(std::string(name), texture);
  } else {
    it->second = texture;
  }
  return texture;
}

std::optional<UiTexture> UiTextureStore::find(std::string_view name) const {
  const auto it = textures_.find(name);
  if (it == textures_.end()) return std::nullopt;
  return it->second;
}

bool UiTextureStore::release(std::string_view name) {
  const auto it = textures_.find(name);
  if (it == textures_.end()) return false;
  destroy(it->second.id);
  textures_.erase(it);
  return true;
}

void UiTextureStore::release_all() {
  for (const auto& [name, texture] : textures_) destroy(texture.id);
  textures_.clear();
}

namespace {

class NullTextureStore final : public UiTextureStore {
 public:
  ~NullTextureStore() override { release_all(); }

 private:
  // The smallest limit OpenGL 4.5 guarantees, so that what passes here passes on any device.
  uint32_t max_side() const override { return 16384; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t, uint32_t, std::span<const uint8_t>,
                                TextureFilter) override {
    return existing != 0 ? existing : next_id_++;
  }
  void destroy(std::uintptr_t) override {}

  std::uintptr_t next_id_ = 1;
};

class GlTextureStore final : public UiTextureStore {
 public:
  GlTextureStore() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    max_side_ = side > 0 ? static_cast<uint32_t>(side) : 0;
  }
  ~GlTextureStore() override { release_all(); }

 private:
  uint32_t max_side() const override { return max_side_; }

  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t width, uint32_t height,
                                std::span<const uint8_t> rgba, TextureFilter filter) override {
    while (glGetError() != GL_NO_ERROR) {
    }  // earlier errors are not this upload's
    GLuint name = static_cast<GLuint>(existing);
    if (name == 0) glCreateTextures(GL_TEXTURE_2D, 1, &name);
    if (name == 0) return Error::other("the GL driver gave no texture name");
    const GLint gl_filter = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, gl_filter);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, gl_filter);
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A mutable image, so that a replacement may change the size and keep the name.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (glGetError() == GL_OUT_OF_MEMORY) {
      if (existing == 0) glDeleteTextures(1, &name);
      return Error(ErrorKind::OutOfMemory, "the GL driver refused the texture's memory");
    }
    return static_cast<std::uintptr_t>(name);
  }

  void destroy(std::uintptr_t id) override {
    const GLuint name = static_cast<GLuint>(id);
    glDeleteTextures(1, &name);
  }

  uint32_t max_side_ = 0;
};

}  // namespace

std::unique_ptr<UiTextureStore> make_null_texture_store() { return std::make_unique<NullTextureStore>(); }
std::unique_ptr<UiTextureStore> make_gl_texture_store() { return std::make_unique<GlTextureStore>(); }

}  // namespace quarrend::render

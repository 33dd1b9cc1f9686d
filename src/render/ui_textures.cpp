// The named texture table and its two stores: the null store and the GL store.
#include "render/ui_textures.hpp"

#include "render/gpu/context.hpp"

namespace quarrend::render {

// Maps names to texture ids and leaves the device work to the upload, destroy and make_ids of a
// derived store. set() checks the size and pixels, then uploads at once or, during a hold, queues
// a copy under an id that already exists. release() moves an id from the table to a waiting list,
// which collect_released empties outside a hold. hold_uploads and upload_held bracket a hold, and
// release_all ends one before it frees everything.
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
  // Widened before multiplying: 32768 × 32768 × 4 is 2^32, which would wrap to 0 in 32 bits.
  const uint64_t expected = uint64_t{width} * height * 4;
  if (rgba.size() != expected) {
    return Error::invalid_data(std::to_string(rgba.size()) + " bytes of pixels, " + std::to_string(expected) +
                               " expected")
        .context(context());
  }
  auto it = textures_.find(name);
  const std::uintptr_t existing = it == textures_.end() ? 0 : it->second.id;
  // Out of names made ahead: the context comes back, and this upload and the later ones go at once.
  if (holding_ && existing == 0 && spare_ids_.empty()) {
    // The context must be back before upload_held uses it. That call ends the hold, so the branch
    // below uploads directly; it may erase table entries, but `it` is end() here and a map's erase
    // leaves that valid.
    if (reclaim_) reclaim_();
    upload_held();
  }
  Result<std::uintptr_t> id = std::uintptr_t{0};
  if (holding_) {
    id = existing != 0 ? existing : spare_ids_.back();
    if (existing == 0) spare_ids_.pop_back();
    // Copied, because the caller's pixels need not outlive the call. Two sets of one name in a
    // hold queue two uploads, and the later one is applied last.
    held_.push_back({*id, width, height, std::vector<uint8_t>(rgba.begin(), rgba.end()), filter});
  } else {
    id = upload(existing, width, height, rgba, filter);
  }
  // Returns before the table is touched, so a failed replacement keeps its old entry.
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
  // The name is free at once: a set() before the collection finds no entry and starts a new
  // texture.
  released_.push_back(it->second.id);
  textures_.erase(it);
  return true;
}

void UiTextureStore::collect_released() {
  if (holding_) return;  // without the context; the next collection after the hold deletes them
  for (const std::uintptr_t id : released_) destroy(id);
  released_.clear();
}

void UiTextureStore::hold_uploads(size_t names, std::function<void()> reclaim) {
  if (holding_) return;
  holding_ = true;
  spare_ids_ = make_ids(names);
  reclaim_ = std::move(reclaim);
}

void UiTextureStore::upload_held() {
  if (!holding_) return;
  holding_ = false;
  reclaim_ = nullptr;
  std::vector<HeldUpload> held = std::move(held_);
  held_.clear();
  for (const HeldUpload& h : held) {
    if (upload(h.id, h.width, h.height, h.rgba, h.filter)) continue;
    // Refused now (the driver out of memory): the texture goes, as a refused set() leaves none.
    std::erase_if(textures_, [&](const auto& entry) { return entry.second.id == h.id; });
    released_.push_back(h.id);
  }
  // No table entry uses these ids, so they need not wait for a collection.
  for (const std::uintptr_t id : spare_ids_) destroy(id);
  spare_ids_.clear();
}

void UiTextureStore::release_all() {
  // Must come first: collect_released does nothing during a hold.
  upload_held();
  collect_released();
  for (const auto& [name, texture] : textures_) destroy(texture.id);
  textures_.clear();
}

namespace {

class NullTextureStore final : public UiTextureStore {
 public:
  // Called here and not in the base destructor, where the derived destroy() can no longer be
  // reached.
  ~NullTextureStore() override { release_all(); }

 private:
  // The smallest limit OpenGL 4.5 guarantees, so that what passes here passes on any device.
  uint32_t max_side() const override { return 16384; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t, uint32_t, std::span<const uint8_t>,
                                TextureFilter) override {
    return existing != 0 ? existing : next_id_++;
  }
  void destroy(std::uintptr_t) override {}
  // Drawn from the counter that upload() uses, so an id made ahead never equals one made directly.
  std::vector<std::uintptr_t> make_ids(size_t count) override {
    std::vector<std::uintptr_t> ids;
    for (size_t i = 0; i < count; ++i) ids.push_back(next_id_++);
    return ids;
  }

  std::uintptr_t next_id_ = 1;
};

class GlTextureStore final : public UiTextureStore {
 public:
  // Asked once, with the context current; set() can then check sizes during a hold without it.
  GlTextureStore() : max_side_(gpu::context_max_texture_side()) {}
  ~GlTextureStore() override { release_all(); }

 private:
  uint32_t max_side() const override { return max_side_; }

  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t width, uint32_t height,
                                std::span<const uint8_t> rgba, TextureFilter filter) override {
    QRN_TRY(const uint32_t name, gpu::upload_context_texture(static_cast<uint32_t>(existing), width, height, rgba,
                                                             filter == TextureFilter::Nearest));
    return static_cast<std::uintptr_t>(name);
  }

  // Ids start as 32-bit GL names, so narrowing them back loses nothing.
  void destroy(std::uintptr_t id) override { gpu::delete_context_texture(static_cast<uint32_t>(id)); }
  std::vector<std::uintptr_t> make_ids(size_t count) override {
    const std::vector<uint32_t> names = gpu::create_context_textures(count);
    return {names.begin(), names.end()};
  }

  uint32_t max_side_ = 0;
};

}  // namespace

std::unique_ptr<UiTextureStore> make_null_texture_store() { return std::make_unique<NullTextureStore>(); }
std::unique_ptr<UiTextureStore> make_gl_texture_store() { return std::make_unique<GlTextureStore>(); }

}  // namespace quarrend::render

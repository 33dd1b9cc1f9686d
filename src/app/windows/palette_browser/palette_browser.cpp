// The palette composer's state, its rows and its edits of the target (palette_browser.hpp).
#include "app/windows/palette_browser/palette_browser.hpp"

#include <algorithm>
#include <variant>

#include "core/block_model/block_entry.hpp"
#include "core/codec/json_parser.hpp"
#include "io/block_sources/block_sources.hpp"

namespace quarrend::app::palette_browser {

namespace bs = io::block_sources;

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Block → source, the first source in priority order owning a block.
std::map<std::string, std::string> build_owner_map() {
  std::map<std::string, std::string> owner;
  for (const std::string& source : bs::active_ids()) {
    for (const std::string& ns : bs::list_source_namespaces(source)) {
      const std::optional<bs::SourceBytes> bytes = bs::read_source_namespace_json(source, ns);
      if (!bytes) continue;
      Result<core::json::Value> value = core::json::parse(bytes->text());
      if (!value) continue;
      for (auto& [key, record] : core::block_model::parse_block_file(std::move(value).value())) {
        owner.try_emplace(std::move(key), source);
      }
    }
  }
  return owner;
}

}  // namespace

PaletteBrowser open(PaletteKind kind, PalettePlace place) {
  PaletteBrowser b;
  b.kind = kind;
  b.place = place;
  b.full_only = kind == PaletteKind::Material;
  return b;
}

void PaletteBrowser::sync(std::string_view vanilla_label) {
  const uint64_t current = bs::GENERATION.load();
  if (current == generation && !filters.empty()) return;
  generation = current;
  owner = build_owner_map();
  std::map<std::string, std::string> names;
  for (const auto& [ref, manifest] : bs::list_all(bs::stack())) {
    if (manifest) names[ref.id] = manifest->name;
  }
  std::set<std::string> owning;
  for (const auto& [block, source] : owner) owning.insert(source);
  std::vector<std::string> offered{std::string(bs::kVanillaId)};
  for (const std::string& id : bs::active_ids()) {
    if (id != bs::kVanillaId && owning.contains(id)) offered.push_back(id);
  }
  std::map<std::string, bool> was;
  for (const SourceFilter& f : filters) was[f.id] = f.enabled;
  std::vector<SourceFilter> fresh;
  fresh.reserve(offered.size());
  for (std::string& id : offered) {
    const auto name = names.find(id);
    const auto old = was.find(id);
    std::string label = name != names.end() ? name->second : std::string(vanilla_label);
    fresh.push_back({std::move(id), std::move(label), old == was.end() || old->second});
  }
  filters = std::move(fresh);
}

void PaletteBrowser::rebuild(std::span<const std::string> all_ids, const std::set<std::string, std::less<>>& full_ids,
                             std::span<const std::string> picked) {
  rows.clear();
  std::set<std::string_view> picked_set;
  for (const std::string& id : picked) {
    if (picked_set.insert(id).second) rows.push_back(id);
  }
  std::set<std::string_view> disabled;
  for (const SourceFilter& f : filters) {
    if (!f.enabled) disabled.insert(f.id);
  }
  const std::string needle = ascii_lower(search);
  for (const std::string& id : all_ids) {
    if (picked_set.contains(id)) continue;
    if (full_only && !full_ids.contains(id)) continue;
    if (!disabled.empty()) {
      const auto it = owner.find(id);
      const std::string_view source = it != owner.end() ? std::string_view(it->second) : bs::kVanillaId;
      if (disabled.contains(source)) continue;
    }
    if (!needle.empty() && ascii_lower(id).find(needle) == std::string::npos) continue;
    rows.push_back(id);
  }
}

RowsKey PaletteBrowser::key(std::vector<std::string> picked) const {
  RowsKey k{search, {}, std::move(picked), generation, full_only};
  k.enabled.reserve(filters.size());
  for (const SourceFilter& f : filters) k.enabled.push_back(f.enabled ? 1 : 0);
  return k;
}

// ---- the target ---------------------------------------------------------------------------------

namespace {

template <class T>
const std::vector<T>& project_list(const core::TerrainProject& p) {
  if constexpr (std::is_same_v<T, core::Material>) {
    return p.materials;
  } else {
    return p.ground_covers;
  }
}

template <class T>
std::vector<T>& project_list(core::TerrainProject& p) {
  if constexpr (std::is_same_v<T, core::Material>) {
    return p.materials;
  } else {
    return p.ground_covers;
  }
}

template <class T>
const T* read_target(const TargetAccess& access, const PalettePlace& place) {
  if (const auto* p = std::get_if<edit_target::Project>(&place)) {
    if (!access.ctx.project) return nullptr;
    const std::vector<T>& list = project_list<T>(std::as_const(*access.ctx.project));
    return p->index < list.size() ? &list[p->index] : nullptr;
  }
  return access.library.layer ? std::get_if<T>(&access.library.layer->kind) : nullptr;
}

// The target for writing: a project layer only while the application holds the project alone.
template <class T>
T* write_target(TargetAccess& access, const PalettePlace& place) {
  if (const auto* p = std::get_if<edit_target::Project>(&place)) {
    if (!access.ctx.project || p->index >= project_list<T>(std::as_const(*access.ctx.project)).size()) return nullptr;
    core::TerrainProject* project = access.ctx.project_mut();
    return project ? &project_list<T>(*project)[p->index] : nullptr;
  }
  return access.library.layer ? std::get_if<T>(&access.library.layer->kind) : nullptr;
}

void mark_changed(TargetAccess& access, const PalettePlace& place) {
  if (std::holds_alternative<edit_target::Project>(place)) {
    access.ctx.dirty = true;
  } else if (access.library.changed) {
    *access.library.changed = true;
  }
}

template <class T>
bool add_to(TargetAccess& access, const PalettePlace& place, const std::string& id, const std::string& thin) {
  T* layer = write_target<T>(access, place);
  if (!layer) return false;
  layer->blocks.push_back(core::BlockMix{id, 1.0f, {}});
  if constexpr (std::is_same_v<T, core::Material>) {
    layer->smooth_blocks.resize(layer->blocks.size());
    layer->smooth_blocks.back() = thin;
  }
  return true;
}

template <class T>
bool remove_from(TargetAccess& access, const PalettePlace& place, const std::string& id) {
  T* layer = write_target<T>(access, place);
  if (!layer || layer->blocks.size() < 2) return false;
  const auto it = std::find_if(layer->blocks.begin(), layer->blocks.end(),
                               [&](const core::BlockMix& m) { return m.block == id; });
  if (it == layer->blocks.end()) return false;
  const size_t index = static_cast<size_t>(it - layer->blocks.begin());
  layer->blocks.erase(it);
  if constexpr (std::is_same_v<T, core::Material>) {
    if (index < layer->smooth_blocks.size()) {
      layer->smooth_blocks.erase(layer->smooth_blocks.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> picked_blocks(const TargetAccess& access, PaletteKind kind, const PalettePlace& place) {
  const std::vector<core::BlockMix>* blocks = nullptr;
  if (kind == PaletteKind::Material) {
    if (const core::Material* m = read_target<core::Material>(access, place)) blocks = &m->blocks;
  } else if (const core::GroundCover* c = read_target<core::GroundCover>(access, place)) {
    blocks = &c->blocks;
  }
  std::vector<std::string> out;
  if (!blocks) return out;
  out.reserve(blocks->size());
  for (const core::BlockMix& m : *blocks) out.push_back(m.block);
  return out;
}

bool add_block(TargetAccess& access, PaletteKind kind, const PalettePlace& place, const std::string& id,
               const std::string& thin) {
  const bool done = kind == PaletteKind::Material ? add_to<core::Material>(access, place, id, thin)
                                                  : add_to<core::GroundCover>(access, place, id, thin);
  if (done) mark_changed(access, place);
  return done;
}

bool remove_block(TargetAccess& access, PaletteKind kind, const PalettePlace& place, const std::string& id) {
  const bool done = kind == PaletteKind::Material ? remove_from<core::Material>(access, place, id)
                                                  : remove_from<core::GroundCover>(access, place, id);
  if (done) mark_changed(access, place);
  return done;
}

}  // namespace quarrend::app::palette_browser

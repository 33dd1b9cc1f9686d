#include "app/windows/schematic_library/model.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "core/text/utf8.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/schematic/schematic_nbt.hpp"
#include "io/project_file/library_paths.hpp"

namespace quarrend::app::schematic_library {

namespace fs = std::filesystem;

std::string thumb_texture_name(const fs::path& path) { return "libthumb:" + path.string(); }

void drop_thumb(SchematicLibraryState& lib, const fs::path& path, render::UiTextureStore* textures) {
  const auto it = lib.thumbs.find(path);
  if (it == lib.thumbs.end()) return;
  if (it->second && textures) textures->release(thumb_texture_name(path));
  lib.thumbs.erase(it);
}

void open_library(SchematicLibraryState& lib, bool& for_placing, std::optional<LibraryTarget> target,
                  render::UiTextureStore* textures) {
  lib.open = true;
  for_placing = false;
  lib.raise = true;
  lib.target = std::move(target);
  lib.dir.clear();
  lib.history.clear();
  lib.history_pos = 0;
  lib.rename.reset();
  lib.selected.reset();
  lib.multi.clear();
  refresh_library(lib, textures);
}

void refresh_library(SchematicLibraryState& lib, render::UiTextureStore* textures) {
  lib.entries = io::asset_library::scan_library_dir(lib.dir);
  const size_t n = lib.entries.size();
  if (lib.selected && *lib.selected >= n) lib.selected.reset();
  std::erase_if(lib.multi, [n](size_t i) { return i >= n; });
  std::set<fs::path> listed;
  for (const LibraryEntry& e : lib.entries) listed.insert(e.path);
  std::vector<fs::path> gone;
  for (const auto& [path, tex] : lib.thumbs) {
    if (!listed.contains(path)) gone.push_back(path);
  }
  for (const fs::path& p : gone) drop_thumb(lib, p, textures);
}

namespace {

void show_history_folder(SchematicLibraryState& lib, render::UiTextureStore* textures) {
  lib.dir = lib.history[lib.history_pos];
  lib.selected.reset();
  lib.multi.clear();
  refresh_library(lib, textures);
}

}  // namespace

void library_navigate(SchematicLibraryState& lib, fs::path folder, render::UiTextureStore* textures) {
  if (folder != lib.dir) {
    if (lib.history.empty()) {
      lib.history.push_back(lib.dir);
    } else if (lib.history_pos + 1 <= lib.history.size()) {
      lib.history.resize(lib.history_pos + 1);
    }
    lib.history.push_back(folder);
    lib.history_pos = lib.history.size() - 1;
  }
  lib.dir = std::move(folder);
  lib.selected.reset();
  lib.multi.clear();
  refresh_library(lib, textures);
}

void history_step(SchematicLibraryState& lib, HistoryStep step, render::UiTextureStore* textures) {
  if (step == HistoryStep::Back) {
    if (lib.history_pos == 0) return;
    --lib.history_pos;
  } else {
    if (lib.history_pos + 1 >= lib.history.size()) return;
    ++lib.history_pos;
  }
  if (lib.history_pos >= lib.history.size()) return;
  show_history_folder(lib, textures);
}

Result<core::Schematic> load_library_schematic(const fs::path& path) {
  QRN_TRY(Bytes bytes, io::schems::read_schematic_file(path, io::schems::memory_budget()));
  const fs::path name = path.filename();
  return io::schems::load_schematic_any_bytes(name.empty() ? fs::path("schematic") : name, bytes);
}

fs::path rel_path(const fs::path& path) {
  const std::optional<fs::path> root = io::asset_library::root();
  if (!root || !io::library::within(path, *root)) return path;
  const fs::path rel = path.lexically_relative(*root);
  return rel == "." ? fs::path() : rel;
}

std::string display_name(const LibraryEntry& entry) {
  const std::string name = entry.path.filename().string();
  return utf8::is_valid(name) ? name : entry.name;
}

std::string lower(std::string_view text) { return io::library::sort_key(text); }

std::vector<size_t> shown_indexes(const SchematicLibraryState& lib) {
  std::vector<size_t> out;
  out.reserve(lib.entries.size());
  const std::string needle = lower(lib.search);
  for (size_t i = 0; i < lib.entries.size(); ++i) {
    if (needle.empty() || lower(display_name(lib.entries[i])).find(needle) != std::string::npos) out.push_back(i);
  }
  return out;
}

float grid_width(float split, float available) {
  return std::clamp(split * available, 200.0f, std::max(available - 200.0f, 200.0f));
}

size_t grid_columns(float grid_w) {
  const float c = std::floor((grid_w + kGap) / (kTile + kGap));
  return c >= 1.0f ? static_cast<size_t>(c) : 1;
}

float dragged_split(float grid_w, float delta, float available) {
  if (!(available > 0.0f)) return 0.5f;
  return std::clamp((grid_w + delta) / available, 0.2f, 0.8f);
}

void tile_click(SchematicLibraryState& lib, size_t index, ClickMods mods, LibraryRequests& req) {
  if (index >= lib.entries.size()) return;
  if (mods.shift && lib.selected) {
    const std::vector<size_t> shown = shown_indexes(lib);
    const auto a = std::find(shown.begin(), shown.end(), *lib.selected);
    const auto b = std::find(shown.begin(), shown.end(), index);
    if (a == shown.end() || b == shown.end()) return;
    lib.multi.clear();
    const auto [lo, hi] = std::minmax(a, b);
    lib.multi.insert(lo, std::next(hi));
    return;
  }
  if (mods.ctrl) {
    if (lib.multi.erase(index) == 0) {
      lib.multi.insert(index);
    } else if (lib.selected == index) {
      lib.selected = lib.multi.empty() ? std::nullopt : std::optional<size_t>(*lib.multi.begin());
    }
    return;
  }
  lib.multi.clear();
  if (lib.selected == index) {
    req.select = std::optional<size_t>();
    return;
  }
  lib.multi.insert(index);
  req.select = std::optional<size_t>(index);
}

void tile_double_click(const SchematicLibraryState& lib, bool for_placing, size_t index, LibraryRequests& req) {
  if (index >= lib.entries.size()) return;
  const LibraryEntry& e = lib.entries[index];
  if (e.is_folder) {
    req.navigate = rel_path(e.path);
  } else if (for_placing) {
    req.place = index;
  } else {
    req.add_to_layer = std::vector<size_t>{index};
    if (lib.target) req.close = true;
  }
}

std::vector<fs::path> drag_paths(const SchematicLibraryState& lib, size_t index) {
  std::vector<fs::path> out;
  if (lib.multi.contains(index)) {
    for (size_t i : lib.multi) {
      if (i < lib.entries.size()) out.push_back(lib.entries[i].path);
    }
  } else if (index < lib.entries.size()) {
    out.push_back(lib.entries[index].path);
  }
  return out;
}

void library_keys(const SchematicLibraryState& lib, bool for_placing, LibraryKeys keys, LibraryRequests& req) {
  if (keys.del && !lib.multi.empty()) {
    std::vector<fs::path> paths;
    for (size_t i : lib.multi) {
      if (i < lib.entries.size()) paths.push_back(lib.entries[i].path);
    }
    req.remove = std::move(paths);
  }
  if (keys.backspace && !lib.rename && !lib.dir.empty()) {
    req.navigate = std::distance(lib.dir.begin(), lib.dir.end()) <= 1 ? fs::path() : lib.dir.parent_path();
  }
  if (keys.enter && (lib.target || for_placing) && lib.selected && *lib.selected < lib.entries.size() &&
      !lib.entries[*lib.selected].is_folder) {
    if (for_placing) {
      req.place = *lib.selected;
    } else {
      req.add_to_layer = std::vector<size_t>{*lib.selected};
      req.close = true;
    }
  }
}

void apply_select(SchematicLibraryState& lib, std::optional<size_t> index) {
  if (!index) {
    lib.selected.reset();
    return;
  }
  if (lib.selected != index) lib.preview_distance = 0.0f;
  lib.selected = index;
}

TileMenu tile_menu(const SchematicLibraryState& lib, size_t index) {
  TileMenu m;
  if (index >= lib.entries.size()) return m;
  if (lib.multi.contains(index)) {
    for (size_t i : lib.multi) {
      if (i < lib.entries.size()) m.targets.push_back(i);
    }
  } else {
    m.targets.push_back(index);
  }
  for (size_t i : m.targets) {
    if (!lib.entries[i].is_folder) m.files.push_back(i);
  }
  const bool single = m.targets.size() == 1;
  const bool single_file = single && !m.files.empty();
  m.add_to_layer = lib.target.has_value() && !m.files.empty();
  m.place = !lib.target && single_file;
  m.rename = single;
  if (!m.files.empty()) {
    const std::optional<std::string> own =
        single_file ? io::schems::format_extension(lib.entries[m.files[0]].path) : std::nullopt;
    for (std::string& ext : io::schems::exportable_extensions()) {
      if (own && *own == ext) continue;
      m.convert_to.push_back(std::move(ext));
    }
  }
  return m;
}

}  // namespace quarrend::app::schematic_library

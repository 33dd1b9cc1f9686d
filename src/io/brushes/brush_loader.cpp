/*
 * Turns picture files into brush groups, taking the data folder as the source of truth and the
 * built-in images as its seed. With a data folder, missing stored pictures are written out first
 * and the folder is then read back, so a replaced picture wins over the built-in one; without one,
 * the images are decoded from memory. Both routes decode under the same limits and fall back to
 * the default brushes when nothing decodes. Failures are dropped where they occur, so one bad
 * picture costs only itself.
 */
#include "io/brushes/brush_loader.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"
#include "io/brushes/builtin_brushes.hpp"

namespace quarrend::io::brushes {

namespace fs = std::filesystem;
using core::brush::Brush;
using core::brush::BrushGroup;

namespace {

constexpr std::string_view kBuiltIn = "Built-in";

// Ignores ASCII case without consulting the locale, so "a.PNG" passes. A file named just ".png"
// has no extension and fails.
bool has_png_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  std::string lower;
  for (char c : ext.substr(1)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower == "png";
}

// The folder's entries in listing order; entries that cannot be read are left out, and a folder
// that cannot be listed has none.
std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  // A failure partway through ends the walk but keeps the paths gathered so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  return out;
}

// Brushes of every picture of a folder that decodes, in listing order.
std::vector<Brush> load_folder(const fs::path& folder) {
  std::vector<Brush> out;
  for (const fs::path& p : list_folder(folder)) {
    if (!has_png_extension(p)) continue;
    Result<Brush> b = load_brush_png(p);
    if (b) out.push_back(std::move(*b));
  }
  return out;
}

// Compares bytes, so "Zebra" sorts before "apple"; equal names keep the order they came in.
void sort_by_name(std::vector<Brush>& brushes) {
  std::stable_sort(brushes.begin(), brushes.end(), [](const Brush& a, const Brush& b) { return a.name < b.name; });
}

Result<Brush> decode_builtin(const BuiltinBrushImage& img) {
  QRN_TRY(image::Grey16Image grey, image::decode_grey16(as_bytes(img.png), brush_decode_limits()));
  return core::brush::brush_from_grey16(std::string(img.name), grey);
}

// No data folder: the stored pictures straight from memory.
BrushGroup builtin_from_memory() {
  BrushGroup g{std::string(kBuiltIn), {}};
  for (const BuiltinBrushImage& img : kBuiltinBrushImages) {
    Result<Brush> b = decode_builtin(img);
    if (b) g.brushes.push_back(std::move(*b));
  }
  if (g.brushes.empty()) g.brushes = core::brush::default_brushes();
  return g;
}

// Writes every stored picture whose file is missing; a file that exists (perhaps the user's own
// replacement) is left as it is.
void seed_builtin_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const BuiltinBrushImage& img : kBuiltinBrushImages) {
    const fs::path target = folder / (std::string(img.name) + ".png");
    // The link itself is examined, so even a dangling link counts as present. A status that cannot
    // be read also skips the write; only a definite "not found" allows it.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) continue;
    (void)core::write_file_atomic(target, as_bytes(img.png));
  }
}

}  // namespace

image::DecodeLimits brush_decode_limits() {
  image::DecodeLimits limits;
  limits.max_pixels = uint64_t{4096} * 4096;
  limits.max_side = 4096;
  limits.max_file_bytes = uint64_t{64} << 20;
  return limits;
}

Result<Brush> load_brush_png(const fs::path& path) {
  QRN_TRY(image::Grey16Image grey, image::decode_grey16_file(path, brush_decode_limits()));
  const std::string stem = path.stem().string();
  return core::brush::brush_from_grey16(utf8::is_valid(stem) ? stem : "brush", grey);
}

void seed_builtin_brushes() {
  if (const std::optional<fs::path> data = core::app_dirs::app_data_dir()) {
    seed_builtin_folder(*data / "brushes" / std::string(kBuiltIn));
  }
}

std::vector<BrushGroup> load_brush_groups() {
  const std::optional<fs::path> data = core::app_dirs::app_data_dir();
  if (!data) return {builtin_from_memory()};

  const fs::path root = *data / "brushes";
  const fs::path builtin_dir = root / std::string(kBuiltIn);
  // Must precede the load below, or a first start would find the folder empty.
  seed_builtin_folder(builtin_dir);

  std::vector<BrushGroup> groups;
  groups.push_back(BrushGroup{std::string(kBuiltIn), load_folder(builtin_dir)});
  if (groups[0].brushes.empty()) groups[0].brushes = core::brush::default_brushes();

  std::error_code ec;
  if (!fs::is_directory(root, ec)) return groups;
  std::vector<fs::path> entries = list_folder(root);
  // Fixes the group order whatever the listing order, and settles ties in the later stable sort:
  // "a.PNG" comes before "a.png", though both brushes are named "a".
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

  std::vector<Brush> loose;
  std::vector<BrushGroup> folders;
  for (const fs::path& p : entries) {
    // Tested before the extension, so a folder called "x.png" becomes a group instead of a failed
    // picture.
    if (fs::is_directory(p, ec)) {  // links followed
      const std::string name = p.filename().string();
      // Already loaded as group 0; without this it would appear twice.
      if (name == kBuiltIn) continue;
      std::vector<Brush> brushes = load_folder(p);
      if (brushes.empty()) continue;
      sort_by_name(brushes);
      // Group names need not be unique: every folder whose name is not UTF-8 is called "Folder".
      folders.push_back(BrushGroup{utf8::is_valid(name) ? name : "Folder", std::move(brushes)});
    } else if (has_png_extension(p)) {
      Result<Brush> b = load_brush_png(p);
      if (b) loose.push_back(std::move(*b));
    }
  }
  if (!loose.empty()) {
    sort_by_name(loose);
    groups.push_back(BrushGroup{"Custom", std::move(loose)});
  }
  // Held back until now because the walk meets folders and loose pictures mixed, while "Custom"
  // has to come first.
  for (BrushGroup& g : folders) groups.push_back(std::move(g));
  return groups;
}

}  // namespace quarrend::io::brushes

/*
 * Answers path questions for library folders and supplies the error values their callers report. A
 * library name becomes a root, a relative folder is joined to it by text alone, and items below it
 * can be counted or moved. Name clashes are settled by numbering a stem until nothing exists at
 * the path, and moving an item relies on that same probe. Nothing is cached, so an answer reflects
 * the disk at the time of the call.
 */
#include "io/project_file/library_paths.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/platform/app_dirs.hpp"
#include "core/text/case.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::io::library {
namespace fs = std::filesystem;

Error unavailable() { return Error(ErrorKind::NotFound, "dossier de bibliotheque indisponible"); }
Error empty_name() { return Error::invalid_data("le nom ne peut pas etre vide"); }
Error invalid_path() { return Error::invalid_data("chemin invalide"); }
Error taken(std::string_view name) { return Error::invalid_data("« " + std::string(name) + " » existe deja"); }
Error fs_error(int error, const fs::path& path) { return Error::from_errno(error, path.string()); }

std::optional<fs::path> root_named(std::string_view name) {
  std::optional<fs::path> data = core::app_dirs::app_data_dir();
  if (!data) return std::nullopt;
  return *data / name;
}

Result<fs::path> folder_inside(const fs::path& root, const fs::path& rel) {
  if (rel.empty()) return root;
  if (rel.has_root_path()) return invalid_path();
  const fs::path normal = rel.lexically_normal();
  // Normalizing leaves surplus ".." components at the front, so the first one settles it: "a/../b"
  // becomes "b" and passes, "a/../../b" becomes "../b" and is refused.
  if (!normal.empty() && *normal.begin() == "..") return invalid_path();
  return root / normal;
}

Status check_entry_name(std::string_view name, bool single) {
  if (name == "." || name == "..") return invalid_path();
  if (single && (name.find('/') != std::string_view::npos || name.empty())) return invalid_path();
  return ok();
}

bool exists_following(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    // An outer path ending in a separator has an empty last component that nothing needs to match:
    // "/lib/" contains "/lib/a" and also "/lib" itself.
    if (o->empty() && std::next(o) == outer.end()) return true;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path free_name(const fs::path& folder, const std::string& stem, const std::string& ext) {
  auto named = [&](const std::string& s) { return folder / (ext.empty() ? s : s + "." + ext); };
  fs::path candidate = named(stem);
  for (uint64_t n = 1; exists_following(candidate); ++n) candidate = named(stem + " (" + std::to_string(n) + ")");
  return candidate;
}

std::string sort_key(std::string_view name) { return core::to_lower_unicode(name); }

size_t count_children(const fs::path& folder, const std::function<bool(const fs::path&)>& counts) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  size_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails part way gives the children counted so far, not 0.
    if (ec) break;
    std::error_code e2;
    if (it->is_directory(e2) || counts(it->path())) ++n;
  }
  return n;
}

bool has_extension(const fs::path& path, std::string_view ext) {
  const std::string e = path.extension().native();
  // The extra 1 is the dot: "abc" can match ".ABC" (4 bytes). Only the file's letters are lowered
  // below, so `ext` must be given in lower case.
  if (e.size() != ext.size() + 1 || !utf8::is_valid(e)) return false;
  for (size_t i = 0; i < ext.size(); ++i) {
    char c = e[i + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

Result<fs::path> move_numbered(const fs::path& item, const fs::path& destination, std::string_view fallback) {
  const fs::path name = item.filename();
  if (name.empty() || name == "." || name == "..") return invalid_path();
  // Has to precede the probe below, where an item already in place would collide with itself and
  // be renamed to "Rock (1)".
  if (item.parent_path() == destination) return item;
  const std::string stem_text = item.stem().native();
  // Stem and extension matter only if the name is taken; a free name that is not UTF-8 is kept as
  // it is. An extension that is not UTF-8 is dropped from the numbered name.
  const std::string stem = utf8::is_valid(stem_text) ? stem_text : std::string(fallback);
  std::string ext = item.extension().native();
  ext = !ext.empty() && utf8::is_valid(ext) ? ext.substr(1) : "";
  fs::path target = destination / name;
  if (exists_following(target)) target = free_name(destination, stem, ext);
  std::error_code ec;
  fs::rename(item, target, ec);
  if (ec) return fs_error(ec.value(), item);
  return target;
}

}  // namespace quarrend::io::library

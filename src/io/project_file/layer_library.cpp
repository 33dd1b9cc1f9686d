/*
 * Lists and changes the library's tree of layer files directly on disk; no index is kept, so each
 * scan shows what is there at that moment. Functions that take a relative folder find the root
 * first and resolve the folder against it before touching anything. A layer or folder name passes
 * through safe_stem before it becomes a name on disk. The scans hand out full paths, which the
 * editing, renaming, moving and deleting functions take back.
 */
#include "io/project_file/layer_library.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "core/platform/app_dirs.hpp"
#include "io/project_file/library_paths.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::io::layer_library {
namespace fs = std::filesystem;

namespace {

using library::empty_name;
using library::exists_following;
using library::invalid_path;

// Sorts on the name stored in the header, not on the file name, so "Rock (1).quarrendl" holding a
// layer named Rock sorts as Rock.
void sort_entries(std::vector<LayerEntry>& entries) {
  library::sort_by_name(entries, [](const LayerEntry& e) -> const std::string& { return e.header.name; });
}

// Turns a missing stem into the empty-name error. save_edited calls safe_stem itself because it
// then keeps the old file name instead of failing.
Result<std::string> stem_of(std::string_view name) {
  std::optional<std::string> stem = core::app_dirs::safe_stem(name);
  if (!stem) return empty_name();
  return *stem;
}

std::string file_name(const std::string& stem) { return stem + ".quarrendl"; }

Status make_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return library::fs_error(ec.value(), folder);
  return ok();
}

}  // namespace

bool is_layer_ext(const fs::path& path) { return library::has_extension(path, "quarrendl"); }

std::optional<fs::path> root() { return library::root_named("layers"); }

fs::path rel_path(const fs::path& path) {
  const std::optional<fs::path> r = root();
  if (!r || !library::within(path, *r)) return path;
  return path.lexically_relative(*r);
}

std::vector<LayerEntry> scan_all() {
  std::vector<LayerEntry> out;
  const std::optional<fs::path> r = root();
  if (!r) return out;
  // A folder is known by its device and inode: a link back to an ancestor leads to one already
  // listed and is not listed again, so the walk ends.
  std::set<std::pair<dev_t, ino_t>> seen;
  // Folders still to visit; a list instead of recursion keeps the call depth constant however deep
  // the tree is.
  std::vector<fs::path> pending{*r};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    struct stat st {};
    // stat follows links, so a linked folder has the identity of its target. A folder that cannot
    // be examined, such as a root not created yet, is skipped.
    if (::stat(folder.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code e2;
      // Tested before the extension, so a folder named "old.quarrendl" is walked and not read as a
      // layer.
      if (it->is_directory(e2)) {
        pending.push_back(it->path());
      } else if (is_layer_ext(it->path())) {
        if (Result<LayerHeader> h = read_layer_header(it->path())) out.push_back({it->path(), std::move(*h)});
      }
    }
  }
  sort_entries(out);
  return out;
}

std::pair<std::vector<FolderEntry>, std::vector<LayerEntry>> scan_dir(const fs::path& rel_folder) {
  std::pair<std::vector<FolderEntry>, std::vector<LayerEntry>> out;
  const std::optional<fs::path> r = root();
  if (!r) return out;
  Result<fs::path> folder = library::folder_inside(*r, rel_folder);
  if (!folder) return out;
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The entry has its own error code, so one that cannot be examined is left out without ending
    // the listing.
    std::error_code e2;
    const fs::path& p = it->path();
    if (it->is_directory(e2)) {
      const std::string name = p.filename().native();
      out.first.push_back({utf8::is_valid(name) ? name : "folder", p, library::count_children(p, is_layer_ext)});
    } else if (it->is_regular_file(e2) && is_layer_ext(p)) {
      if (Result<LayerHeader> h = read_layer_header(p)) out.second.push_back({p, std::move(*h)});
    }
  }
  library::sort_by_name(out.first, [](const FolderEntry& e) -> const std::string& { return e.name; });
  sort_entries(out.second);
  return out;
}

Result<fs::path> save_entry_in(const fs::path& rel_folder, const core::ExportedLayer& layer) {
  const std::optional<fs::path> r = root();
  if (!r) return library::unavailable();
  // Folder and name are both checked before make_folders, so a refused name leaves no new folder
  // behind.
  QRN_TRY(fs::path folder, library::folder_inside(*r, rel_folder));
  QRN_TRY(std::string stem, stem_of(layer.name()));
  QRN_CHECK(make_folders(folder));
  const fs::path target = library::free_name(folder, stem, "quarrendl");
  QRN_CHECK(save_layer(target, layer));
  return target;
}

Result<fs::path> save_edited(const fs::path& path, const core::ExportedLayer& layer) {
  // Stored under the old path first, so a name that is unusable or already taken does not cost the
  // edits.
  QRN_CHECK(save_layer(path, layer));
  const std::optional<std::string> stem = core::app_dirs::safe_stem(layer.name());
  if (!stem || *stem == path.stem().native()) return path;
  if (!path.has_parent_path()) return invalid_path();
  // The argument is const, so the new name goes into a copy read back from the file just written.
  QRN_TRY(core::ExportedLayer renamed, load_layer(path));
  const std::string trimmed(core::trim_unicode_space(layer.name()));
  std::visit(
      [&](auto& def) {
        // A combined layer holds its name one level down, in its layer member.
        if constexpr (std::is_same_v<std::decay_t<decltype(def)>, core::ExportedLayer::Combined>) {
          def.layer.name = trimmed;
        } else {
          def.name = trimmed;
        }
      },
      renamed.kind);
  const fs::path target = path.parent_path() / file_name(*stem);
  if (target != path && exists_following(target)) return library::taken(*stem);
  // The new file is complete before the old one goes: for "Rock.quarrendl" and the stem "Granite",
  // "Granite.quarrendl" is written and only then "Rock.quarrendl" removed. A failed write leaves
  // the old file; a failed removal returns an error with both files present.
  QRN_CHECK(save_layer(target, renamed));
  if (target != path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return library::fs_error(ec.value(), path);
  }
  return target;
}

Result<fs::path> create_folder(const fs::path& rel_parent, std::string_view name) {
  const std::optional<fs::path> r = root();
  if (!r) return library::unavailable();
  QRN_TRY(fs::path parent, library::folder_inside(*r, rel_parent));
  QRN_TRY(std::string stem, stem_of(name));
  QRN_CHECK(library::check_entry_name(stem, false));
  QRN_CHECK(make_folders(parent));
  const fs::path target = library::free_name(parent, stem, "");
  std::error_code ec;
  // create_directory returns false without an error code when the folder already exists, for
  // instance when it appeared after free_name chose the name; EEXIST then fills in for the missing
  // code.
  if (!fs::create_directory(target, ec)) return library::fs_error(ec ? ec.value() : EEXIST, target);
  return target;
}

Result<fs::path> rename_folder(const fs::path& folder, std::string_view name) {
  QRN_TRY(std::string stem, stem_of(name));
  QRN_CHECK(library::check_entry_name(stem, false));
  if (!folder.has_parent_path()) return invalid_path();
  const fs::path target = folder.parent_path() / stem;
  // Must come before the existence test, which would find the folder itself and report its own
  // name as taken.
  if (target == folder) return target;
  // On POSIX systems a rename can replace an existing empty directory, so the target is tested
  // first.
  if (exists_following(target)) return library::taken(stem);
  std::error_code ec;
  fs::rename(folder, target, ec);
  if (ec) return library::fs_error(ec.value(), folder);
  return target;
}

Result<fs::path> move_into_folder(const fs::path& item, const fs::path& destination) {
  const fs::path name = item.filename();
  if (name.empty() || name == "." || name == "..") return invalid_path();
  if (item.parent_path() == destination) return item;
  // A folder cannot go into itself or below: "a" into "a/b" is refused. The test precedes
  // make_folders, which could otherwise create folders inside the item being moved.
  if (library::within(destination, item)) return Error::invalid_data("destination interdite");
  QRN_CHECK(make_folders(destination));
  return library::move_numbered(item, destination, "layer");
}

Status delete_item(const fs::path& item) {
  const std::optional<fs::path> r = root();
  if (!r) return library::unavailable();
  // The root test is lexical, so a path may not climb back out through "..".
  for (const fs::path& part : item) {
    if (part == "." || part == "..") return invalid_path();
  }
  // Lying within the root and also containing it means being the root itself, so the two tests
  // leave only paths strictly below it.
  if (item.filename().empty() || !library::within(item, *r) || library::within(*r, item)) return invalid_path();
  std::error_code ec;
  // This is the status of the link itself: a link to a folder is not a directory here and goes to
  // the plain remove.
  const fs::file_status st = fs::symlink_status(item, ec);
  if (ec) return library::fs_error(ec.value(), item);
  if (fs::is_directory(st)) {
    fs::remove_all(item, ec);
  } else {
    fs::remove(item, ec);
  }
  if (ec) return library::fs_error(ec.value(), item);
  return ok();
}

std::vector<Error> clear_library() {
  std::vector<Error> failures;
  const std::optional<fs::path> r = root();
  if (!r) return failures;
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::recursive_directory_iterator it(*r, fs::directory_options::skip_permission_denied, ec);
  if (ec) return failures;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      failures.push_back(library::fs_error(ec.value(), *r));
      break;
    }
    std::error_code e2;
    const fs::file_status st = it->symlink_status(e2);
    if (fs::is_directory(st)) {
      folders.push_back(it->path());
    } else if (fs::is_regular_file(st) && is_layer_ext(it->path())) {
      fs::remove(it->path(), e2);
      if (e2) failures.push_back(library::fs_error(e2.value(), it->path()));
    }
  }
  // Deepest first, so a folder whose sub-folders all went is empty by the time it is tried.
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  // A sub-folder's path is its parent's plus more, so sorting by length puts "a/b" before "a"; the
  // order of unrelated folders does not matter.
  for (const fs::path& folder : folders) {
    std::error_code e3;
    if (!fs::is_empty(folder, e3) || e3) continue;
    fs::remove(folder, e3);
    if (e3) failures.push_back(library::fs_error(e3.value(), folder));
  }
  return failures;
}

}  // namespace quarrend::io::layer_library

#include "app/kit/startup/data_folder.hpp"

#include <algorithm>
#include <span>
#include <system_error>

#include "app/kit/startup/bundled_files.hpp"
#include "app/kit/startup/example_blueprint.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/platform/localization.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::startup {
namespace {

// Every folder and file of the tree is best effort: a failure leaves that entry out.
void create_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
}

// A file that already holds these bytes is left as it is: every start would otherwise write and
// flush the same files again before its window can show.
void write_replacing(const std::filesystem::path& path, ByteSpan bytes) {
  if (auto held = core::read_whole_file(path, bytes.size()); held && std::equal(held->begin(), held->end(), bytes.begin(), bytes.end())) {
    return;
  }
  (void)core::write_file_atomic(path, bytes);
}

void write_if_missing(const std::filesystem::path& path, ByteSpan bytes) {
  std::error_code ec;
  // Anything under that name (a file, a dangling link), or a name that cannot be examined,
  // counts as present: the user's own copy is never replaced.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) return;
  (void)core::write_file_atomic(path, bytes);
}

std::string load_bundled(std::span<const BundledFile> files, std::string_view language) {
  auto find = [&](std::string_view name) -> const BundledFile* {
    for (const BundledFile& f : files) {
      if (f.name == name && utf8::is_valid(f.text)) return &f;
    }
    return nullptr;
  };
  if (const BundledFile* f = find(std::string(language) + ".md")) return std::string(f->text);
  if (const BundledFile* f = find("en.md")) return std::string(f->text);
  return {};
}

}  // namespace

void install_example_scripts(const std::filesystem::path& scripts) {
  create_folder(scripts);
  for (const ExampleScript& script : EXAMPLE_SCRIPTS) {
    if (script.installed) write_if_missing(scripts / script.name, as_bytes(script.text));
  }
}

std::optional<std::filesystem::path> init_app_dirs() {
  const auto dir = core::app_dirs::app_data_dir();
  if (!dir) return std::nullopt;

  create_folder(*dir / "brushes");

  const auto sources = *dir / "sources";
  create_folder(sources);
  std::error_code ec;
  // An old copy of the built-in source; the built-in one is served from memory now. Only a real
  // folder is removed (a link named "vanilla" is left alone, and never followed).
  if (std::filesystem::symlink_status(sources / "vanilla", ec).type() == std::filesystem::file_type::directory) {
    std::filesystem::remove_all(sources / "vanilla", ec);
  }

  const auto translations = *dir / "translations";
  create_folder(translations);
  for (const core::localization::BuiltinTable& table : core::localization::builtin_tables()) {
    write_replacing(translations / (std::string(table.code) + ".toml"), as_bytes(table.toml));
  }

  install_example_scripts(*dir / "scripts");

  const auto schematics = *dir / "schematics";
  create_folder(schematics);
  if (std::filesystem::symlink_status(schematics / "oak_tree.bp", ec).type() == std::filesystem::file_type::not_found) {
    write_if_missing(schematics / "oak_tree.bp", example_oak_tree_blueprint());  // built only when needed
  }

  create_folder(*dir / "constraints");
  create_folder(*dir / "node_groups");
  create_folder(*dir / "layers");
  return dir;
}

std::string load_about(std::string_view language) { return load_bundled(BUNDLED_ABOUT, language); }

std::string load_changelog(std::string_view language) { return load_bundled(BUNDLED_CHANGELOGS, language); }

}  // namespace quarrend::app::startup

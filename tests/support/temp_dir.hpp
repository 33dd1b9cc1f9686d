// Scratch folders and environment overrides for tests; both undo themselves on scope exit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrend::test {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The names of a folder's files that end in `extension` (".toml"), sorted; none when the folder
// cannot be read.
std::vector<std::string> file_names(const std::filesystem::path& folder, std::string_view extension);

// Every path below a folder (links not followed), relative to it, sorted: for checking that an
// operation created, moved or removed nothing else.
std::vector<std::string> tree_listing(const std::filesystem::path& folder);

// The folder of the running test binary, where tests keep pictures for a person to look at: the
// same folder whichever folder the binary was started from.
std::filesystem::path kept_output_dir();

}  // namespace quarrend::test

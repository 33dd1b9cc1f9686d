// The texts built into the program are the files of data/ byte for byte: About pages, release
// notes, and the example scripts in the order and with the installed flags of their list.
#include "app/kit/startup/bundled_files.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quarrend::app::startup {
namespace {

const std::filesystem::path kData = QUARREND_SOURCE_DATA;

template <typename Entry>
void expect_files_of_folder(std::span<const Entry> entries, const std::filesystem::path& folder,
                            std::string_view extension) {
  std::vector<std::string> names;
  for (const Entry& e : entries) {
    const std::string file = test::read_file(folder / e.name);
    EXPECT_FALSE(file.empty()) << e.name;
    EXPECT_EQ(e.text, file) << e.name;
    names.emplace_back(e.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, test::file_names(folder, extension)) << folder;
}

TEST(BundledFiles, AboutPagesAreTheFilesInData) { expect_files_of_folder(BUNDLED_ABOUT, kData / "about", ".md"); }

TEST(BundledFiles, ReleaseNotesAreTheFilesInData) {
  expect_files_of_folder(BUNDLED_CHANGELOGS, kData / "changelog", ".md");
}

TEST(BundledFiles, ExampleScriptsAreTheFilesInData) {
  expect_files_of_folder(EXAMPLE_SCRIPTS, kData / "scripts", ".rhai");
}

TEST(BundledFiles, ExampleScriptsFollowTheirListInOrderAndInstalledFlag) {
  std::istringstream list(test::read_file(kData / "scripts" / "examples.txt"));
  std::vector<std::string> listed;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    listed.push_back(line);
  }
  std::vector<std::string> built_in;
  for (const ExampleScript& s : EXAMPLE_SCRIPTS) {
    built_in.push_back(std::string(s.name) + (s.installed ? " installed" : " bundled"));
  }
  EXPECT_EQ(built_in, listed);
}

}  // namespace
}  // namespace quarrend::app::startup

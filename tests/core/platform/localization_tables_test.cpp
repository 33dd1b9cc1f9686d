// The built-in translation tables are the files of data/translations, byte for byte, and every
// table there is built in.
#include "core/platform/localization_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quarrend::core::localization {
namespace {

const std::filesystem::path kFolder = std::filesystem::path(QUARREND_SOURCE_DATA) / "translations";

TEST(LocalizationTables, EachBuiltInTableIsItsFileInData) {
  for (const BuiltinTable& t : kBuiltinTables) {
    const std::string file = test::read_file(kFolder / (std::string(t.code) + ".toml"));
    ASSERT_FALSE(file.empty()) << t.code;
    EXPECT_EQ(t.toml, file) << t.code;
  }
}

TEST(LocalizationTables, EveryTableInDataIsBuiltIn) {
  std::vector<std::string> built_in;
  for (const BuiltinTable& t : kBuiltinTables) built_in.push_back(std::string(t.code) + ".toml");
  std::sort(built_in.begin(), built_in.end());
  EXPECT_EQ(built_in, test::file_names(kFolder, ".toml"));
}

}  // namespace
}  // namespace quarrend::core::localization

// The lookup behind the tests that need a file given to the developers beside the checkout: no
// folder means "skip", a folder means the file's path whether or not the file is there (a missing
// file inside the folder is a fault the test then reports).
#include "support/shared_fixture.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quarrend::test {
namespace {

TEST(SharedFixture, AnAbsentFolderSkipsAndAPresentOneGivesThePath) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "fixtures");
  write_file(tmp / "fixtures" / "present.world", "x");
  write_file(tmp / "plain_file", "x");
  struct Case {
    std::filesystem::path folder;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {tmp / "absent", "present.world", false},
      {tmp / "plain_file", "present.world", false},  // a file where the folder should be
      {tmp / "fixtures", "present.world", true},
      {tmp / "fixtures", "missing.world", true},  // the test itself then fails on the file
  };
  for (const Case& c : cases) {
    const auto got = shared_fixture(c.folder, c.name);
    ASSERT_EQ(got.has_value(), c.found) << c.folder << " " << c.name;
    if (got) {
      EXPECT_EQ(*got, c.folder / c.name);
    }
  }
}

}  // namespace
}  // namespace quarrend::test

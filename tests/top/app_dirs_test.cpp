#include "app_dirs.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quarrend::app_dirs {
namespace {

using test::ScopedEnv;

TEST(AppDirs, XdgWinsEvenWhenEmptyThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/x/data/Quarrend"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("Quarrend"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/home/u/.local/share/Quarrend"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_FALSE(app_data_dir().has_value());
  }
}

TEST(AppDirs, SafeStem) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  for (const Case& c : {Case{"  my/map: v2?  ", "mymap v2"}, Case{"a<b>c|d\"e*f\\g", "abcdefg"},
                        Case{" / : ", std::nullopt}, Case{"", std::nullopt}, Case{"été\t", "été"}}) {
    EXPECT_EQ(safe_stem(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace quarrend::app_dirs

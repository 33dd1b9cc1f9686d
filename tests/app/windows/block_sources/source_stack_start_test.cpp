#include <gtest/gtest.h>

#include "app/quarrend_app.hpp"
#include "io/block_sources/block_sources.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {
namespace fs = std::filesystem;
namespace bs = io::block_sources;
using Refs = std::vector<core::SourceRef>;

void restart(test::AppFixture& f) {
  f.app.reset();
  f.app = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt, nullptr});
}

TEST(SourceStackStart, TheSavedStackIsReconciledWithTheFoldersAndOnlyTheNextSaveWritesIt) {
  test::AppFixture f;
  const fs::path sources = f.data_folder() / "sources";
  const fs::path options_file = f.data_folder() / "options.json";
  fs::create_directories(sources / "jar-a");
  fs::create_directories(sources / "pack-b");
  Options saved = f.app->options;
  saved.texture_sources = {{"jar-a", true}};
  saved.save();
  settings_file::flush();
  const std::string on_disk = test::read_file(options_file);

  restart(f);
  EXPECT_EQ(f.app->options.texture_sources, (Refs{{"pack-b", false}, {"jar-a", true}}));
  EXPECT_EQ(bs::stack(), f.app->options.texture_sources);
  EXPECT_EQ(test::read_file(options_file), on_disk) << "the start writes no file";

  fs::remove_all(sources / "jar-a");
  restart(f);
  EXPECT_EQ(f.app->options.texture_sources, (Refs{{"pack-b", false}}));
  EXPECT_EQ(bs::active_ids(), std::vector<std::string>{"vanilla"});
  f.app->options.save();
  settings_file::flush();
  const std::string rewritten = test::read_file(options_file);
  EXPECT_EQ(rewritten.find("jar-a"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("pack-b"), std::string::npos) << rewritten;
  bs::set_stack({});
}

}  // namespace
}  // namespace quarrend::app

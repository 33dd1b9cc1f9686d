/*
 * Sends a layer to disk and back through the default LayerFiles object, then checks that errors
 * from its layer and project loaders begin with the path of the file.
 */
#include "io/project_file/layer_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

using test::IsOk;

TEST(LayerFiles, TheDefaultReadsAndWritesRealFilesAndLeadsErrorsWithThePath) {
  test::TempDir dir;
  const std::shared_ptr<const LayerFiles> files = default_layer_files();
  const core::ExportedLayer layer{core::Material::solid("Rock", {1, 2, 3}, "minecraft:stone")};
  ASSERT_THAT(files->save_layer(dir / "rock.quarrendl", layer), IsOk());
  Result<core::ExportedLayer> back = files->load_layer(dir / "rock.quarrendl");
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, layer);
  for (const auto& r : {files->load_layer(dir / "none.quarrendl").error().to_string(),
                        files->load_project_layers(dir / "none.quarrend").error().to_string()}) {
    // Searching backwards from position 0 is a prefix test. The prefix stops at .quarrend, which
    // fits both the layer and the project path.
    EXPECT_EQ(r.rfind(dir.path().string() + "/none.quarrend", 0), 0u) << r;
  }
}

}  // namespace
}  // namespace quarrend::io

// A hostile picture opened by the posterize tool: refused by its declared size before any pixel is
// allocated. Alone in its file because it measures the heap.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/door_fixture.hpp"
#include "support/peak_alloc.hpp"  // the one source of mcp_tests that includes it
#include "support/hostile_png.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

TEST(PosterizeSession, AHostilePictureFailsWithItsDecoderErrorWithoutALargeAllocation) {
  test::DoorFixture f;
  test::TempDir dir;
  // A PNG whose header declares 100,000 × 100,000 pixels.
  const std::vector<uint8_t> png = test::header_only_png(100000);
  const std::filesystem::path path = dir / "hostile.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  const std::string args = R"({"action": "open", "path": ")" + path.string() + "\"}";
  for (const char* tool : {"posterize", "import_colormap"}) {
    peak_alloc::Scope scope;
    const std::string reply = test::answer_of(f.run(tool, test::json(args)));
    EXPECT_LT(scope.peak(), uint64_t{1} << 20) << tool;
    EXPECT_EQ(reply.rfind("Cannot read image: ", 0), 0u) << reply;
    EXPECT_NE(reply.find(path.string()), std::string::npos) << reply;
    EXPECT_FALSE(f.posterize.session);
  }
}

}  // namespace
}  // namespace quarrend::app

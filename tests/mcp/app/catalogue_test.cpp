// The tool catalogue's rows: the served tools and their descriptions from the built-in tool list.
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "app/quarrend_app.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_descriptions.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::mcp {
namespace {

TEST(ToolCatalogue, EveryDescribedNameIsACatalogueToolAndEveryServedToolIsDescribed) {
  ASSERT_EQ(TOOL_DESCRIPTION_FILES.size(), 1u);
  toml::table root;
  ASSERT_NO_THROW(root = toml::parse(TOOL_DESCRIPTION_FILES[0].text));
  for (const auto& [key, node] : root) {
    EXPECT_TRUE(std::any_of(catalogue().begin(), catalogue().end(), [&](const ToolRow& row) { return row.name == key.str(); }))
        << key.str();
    EXPECT_TRUE(node.is_string()) << key.str();
  }
  for (const ToolRow& row : catalogue()) {
    if (!row.handler) continue;
    EXPECT_FALSE(row.description.empty()) << row.name;
    EXPECT_EQ(row.description.find('\n'), std::string::npos) << row.name;
  }
}

TEST(ToolCatalogue, TheToolListGivesTheServedToolsWithTheirDescriptions) {
  test::AppFixture f;
  const std::vector<app::McpToolInfo> listed = f.app->mcp_tool_list();
  const auto sample = std::find_if(listed.begin(), listed.end(), [](const app::McpToolInfo& t) { return t.name == "sample_cells"; });
  ASSERT_NE(sample, listed.end());
  for (const char* key : {"x", "z", "width", "height", "step", "fields", "apply_nodes"}) {
    EXPECT_NE(sample->description.find(key), std::string::npos) << key;
  }
  // Every catalogue name has its handler now, and each is listed once.
  EXPECT_EQ(listed.size(), catalogue().size());
  for (const ToolRow& row : catalogue()) {
    EXPECT_TRUE(row.handler) << row.name;
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [&](const app::McpToolInfo& t) { return t.name == row.name; }), 1)
        << row.name;
  }
}

}  // namespace
}  // namespace quarrend::mcp

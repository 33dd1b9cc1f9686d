// What an agent reads does not follow the window's language: the node catalogue and the names a
// call answers with are the same in a French window as in an English one.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "core/platform/localization.hpp"
#include "app/kit/shell/app_context.hpp"
#include "mcp/app/ops.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::mcp {
namespace {

using core::json::Value;

std::string agent_reply_texts(const app::McpOutcome& out) {
  const app::McpReply& reply = std::get<app::McpReply>(out);
  if (const std::string* e = std::get_if<std::string>(&reply)) return *e;
  std::string all;
  for (const Value& item : std::get<std::vector<Value>>(reply)) all += core::json::to_text(item) + "\n";
  return all;
}

// The replies of a few calls that name nodes, categories and ports, in a window of `language`.
std::string replies_in_language(std::string_view language) {
  test::DoorFixture f;
  f.ctx.locale = core::localization::Locale::from_lang(language);
  std::string all;
  all += agent_reply_texts(f.call("nodes_catalog", Value(core::json::Object{})));
  all += agent_reply_texts(f.call("nodes_add", core::json::parse(R"({"kind": {"Slope": {"min": 10, "max": 40}}})").value()));
  all += agent_reply_texts(f.call("nodes_list", Value(core::json::Object{})));
  return all;
}

TEST(AgentLanguage, TheNodeCatalogueAndTheNamesOfACallAreEnglishInAFrenchWindow) {
  // The window's own text does change with the language: the test would pass on nothing otherwise.
  ASSERT_NE(core::localization::Locale::from_lang("fr").get("nodes.cat_zones").str(),
            core::localization::Locale::from_lang("en").get("nodes.cat_zones").str());
  const std::string english = replies_in_language("en");
  const std::string french = replies_in_language("fr");
  EXPECT_EQ(french, english);
  EXPECT_NE(english.find("Altitude constraint"), std::string::npos);
  EXPECT_NE(english.find("Slope"), std::string::npos);
}

// The line an edit's reply adds when its undo step could not keep every cell (a paged map whose
// file went away) is the agent's English too, while the window's status line keeps its language.
TEST(AgentLanguage, TheUndoLossLineOfAReplyIsEnglishInAFrenchWindow) {
  test::DoorFixture f;
  f.ctx.locale = core::localization::Locale::from_lang("fr");
  const core::Losses losses{3, 1};
  const std::string window = app::undo_loss_text(f.ctx, losses, 0);
  const std::string agent = f.door().ctx.undo_loss_text(losses, 0);
  EXPECT_EQ(agent, core::localization::Locale::from_lang("en").getf("status.undo_incomplete", {"3 cells, 1 tile"}));
  EXPECT_NE(window, agent) << "the window's own line follows its language";
  EXPECT_NE(agent.find("3 cells, 1 tile"), std::string::npos);
  EXPECT_TRUE(f.door().ctx.undo_loss_text(core::Losses{}, 0).empty());
}

}  // namespace
}  // namespace quarrend::mcp

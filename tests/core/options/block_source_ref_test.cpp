/*
 * Checks that a SourceRef is written with a fixed key order but read with its keys in either
 * order.
 */
#include "core/options/block_source_ref.hpp"

#include <gtest/gtest.h>

#include "core/codec/record_json.hpp"

namespace quarrend::core {
namespace {

TEST(SourceRef, JsonFormHasBothKeysInOrderAndBothRequired) {
  EXPECT_EQ(rec::to_json_text(SourceRef{"vanilla", true}), R"({"id":"vanilla","enabled":true})");
  auto back = rec::from_json_text<SourceRef>(R"({"enabled":false,"id":"pack"})");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (SourceRef{"pack", false}));
  // Neither key has a default, and a bare string is no shorthand for an id.
  for (const char* text : {R"({"id":"pack"})", R"({"enabled":true})", R"("pack")"}) {
    EXPECT_FALSE(rec::from_json_text<SourceRef>(text)) << text;
  }
}

}  // namespace
}  // namespace quarrend::core

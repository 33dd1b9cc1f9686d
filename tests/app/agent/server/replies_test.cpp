#include <gtest/gtest.h>

#include <limits>

#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_parser.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;

Value parsed(std::string_view text) { return core::json::parse(text).value(); }

TEST(ArgReaders, ReadNumbersLeniently) {
  const Value args = parsed(R"({"f": 10.0, "s": "10", "big": 18446744073709551615, "neg": -5,
                                "max": 9223372036854775807, "i": 10, "t": true, "n": null, "a": [1], "o": {}})");
  struct Case {
    const char* key;
    int64_t i64;
    double f64;
  };
  const Case cases[] = {
      {"f", -1, 10.0},
      {"s", -1, -1.0},
      {"big", -1, 18446744073709551615.0},
      {"neg", -5, -5.0},
      {"max", std::numeric_limits<int64_t>::max(), 9223372036854775807.0},
      {"i", 10, 10.0},
      {"t", -1, -1.0},
      {"n", -1, -1.0},
      {"a", -1, -1.0},
      {"o", -1, -1.0},
      {"missing", -1, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(mcp_arg_i64(args, c.key, -1), c.i64);
    EXPECT_EQ(mcp_arg_f64(args, c.key, -1.0), c.f64);
  }
}

TEST(ArgReaders, ArgumentsThatAreNoObjectGiveTheDefault) {
  for (const Value& args : {parsed(R"([{"x": 1}])"), Value(), parsed("\"x\""), parsed("3")}) {
    EXPECT_EQ(mcp_arg_i64(args, "x", 7), 7);
    EXPECT_EQ(mcp_arg_f64(args, "x", 2.5), 2.5);
  }
}

TEST(ImageContent, Base64OfShortInputsIsPadded) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string data;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x89}, "iQ=="},
      {{0x89, 0x50}, "iVA="},
      {{0x89, 0x50, 0x4e}, "iVBO"},
      {{0x89, 0x50, 0x4e, 0x47}, "iVBORw=="},
      {{0xfb, 0xff, 0xbf}, "+/+/"},
  };
  for (const Case& c : cases) {
    const Value item = image_content(c.bytes);
    EXPECT_EQ(item, parsed(R"({"type": "image", "mimeType": "image/png", "data": ")" + c.data + "\"}"));
  }
}

std::string only_text(const McpReply& reply) {
  const auto& items = std::get<std::vector<Value>>(reply);
  EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].as_object().find("type")->as_string(), "text");
  return items[0].as_object().find("text")->as_string();
}

TEST(JsonOut, WritesIndentedJsonInKeyOrder) {
  struct Case {
    Value value;
    std::string text;
  };
  const Case cases[] = {
      {Value("say \"hi\"\n\\ é"), R"("say \"hi\"\n\\ é")"},
      {Value(core::json::Object{}), "{}"},
      {parsed(R"({"b": 1, "a": [true, {}], "c": []})"), "{\n  \"a\": [\n    true,\n    {}\n  ],\n  \"b\": 1,\n  \"c\": []\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(only_text(mcp_json_out(c.value)), c.text);
}

TEST(Replies, OkOfAnEmptyTextAndBusy) {
  EXPECT_EQ(only_text(mcp_ok("")), "");
  EXPECT_EQ(std::get<std::string>(mcp_busy()), "A task is running, retry.");
  EXPECT_EQ(std::get<std::string>(mcp_busy()).size(), 25u);
}

}  // namespace
}  // namespace quarrend::app

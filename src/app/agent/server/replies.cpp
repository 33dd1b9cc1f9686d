// The replies every agent tool speaks and the readers of its number arguments.
#include <cstdint>

#include "app/kit/shell/mcp_call.hpp"
#include "core/codec/json_writer.hpp"

namespace quarrend::app {

core::json::Value text_content(std::string text) {
  core::json::Object item;
  item.insert("type", core::json::Value("text"));
  item.insert("text", core::json::Value(std::move(text)));
  return core::json::Value(std::move(item));
}

namespace {

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t group = uint32_t{bytes[i]} << 16;
  if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
  out.push_back(kAlphabet[(group >> 18) & 63]);
  out.push_back(kAlphabet[(group >> 12) & 63]);
  out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
  out.push_back('=');
  return out;
}

const core::json::Value* argument(const core::json::Value& args, std::string_view key) {
  return args.is_object() ? args.as_object().find(key) : nullptr;
}

}  // namespace

core::json::Value image_content(const std::vector<uint8_t>& png) {
  core::json::Object item;
  item.insert("type", core::json::Value("image"));
  item.insert("data", core::json::Value(base64(png)));
  item.insert("mimeType", core::json::Value("image/png"));
  return core::json::Value(std::move(item));
}

McpReply mcp_ok(std::string text) { return std::vector<core::json::Value>{text_content(std::move(text))}; }

McpReply mcp_busy() { return std::string(kRetryText); }

void add_notes(McpReply& reply, const std::string& notes) {
  if (notes.empty()) return;
  if (std::string* failure = std::get_if<std::string>(&reply)) {
    if (*failure != kRetryText) *failure += "\n" + notes;
    return;
  }
  std::get<std::vector<core::json::Value>>(reply).push_back(text_content(notes));
}

McpReply mcp_json_out(const core::json::Value& value) {
  std::string text;
  core::json::Writer writer(text, core::json::Style::Pretty);
  writer.value(value);
  return mcp_ok(std::move(text));
}

double mcp_arg_f64(const core::json::Value& args, std::string_view key, double fallback) {
  const core::json::Value* v = argument(args, key);
  return v && v->is_number() ? v->as_double() : fallback;
}

int64_t mcp_arg_i64(const core::json::Value& args, std::string_view key, int64_t fallback) {
  const core::json::Value* v = argument(args, key);
  if (!v || !v->is_integer()) return fallback;
  return v->as_i64().value_or(fallback);
}

}  // namespace quarrend::app

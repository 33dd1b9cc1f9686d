// Feeds arbitrary text to the JSON parser under both duplicate-key policies. A parsed tree must
// print (compact and pretty) to text that parses back to the same tree, and a text the strict
// policy accepts must parse to the same tree under the lenient one.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"

using namespace quarrend::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::ParseOptions strict;
  strict.duplicates = json::Duplicates::Refuse;
  auto lenient = json::parse(text);
  auto refused = json::parse(text, strict);
  if (refused && (!lenient || !(*lenient == *refused))) std::abort();
  if (!lenient) return 0;
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    auto again = json::parse(json::to_text(*lenient, style));
    if (!again || !(*again == *lenient)) std::abort();
  }
  return 0;
}

// The manifest reader of manifest.hpp, on the shared record reader.
#include "core/update/manifest.hpp"

#include "core/codec/record_json.hpp"

namespace quarrend::core::update {

Result<Manifest> read_manifest(std::string_view text) {
  json::ParseOptions parse;
  parse.duplicates = json::Duplicates::Refuse;
  // A manifest is a few hundred bytes; a huge answer is not one.
  parse.max_bytes = 1u << 20;
  json::ReadContext ctx;
  ctx.positions = true;
  return rec::from_json_text<Manifest>(text, parse, ctx);
}

}  // namespace quarrend::core::update

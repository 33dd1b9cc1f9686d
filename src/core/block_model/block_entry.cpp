// Block appearance records and their files.
#include "core/block_model/block_entry.hpp"

#include "core/codec/record_json.hpp"

namespace quarrend::core::block_model {
namespace {

// Used both for decoding and for the length error made by hand below, so the two report under the
// same settings.
constexpr json::ReadContext kRecordContext{.refuse_repeated_keys = true};
// In the array form every field but the last ("tex") is required, null standing for absent.
constexpr size_t kArrayFormRequired = 6;

}  // namespace

// The length is checked before decoding, for arrays alone: 5 values are refused here, while 6 go
// on and leave "tex" empty.
Result<BlockTextureEntry> read_block_entry(json::Value&& value) {
  if (value.is_array() && value.as_array().size() < kArrayFormRequired) {
    return json::read_error(kRecordContext,
                            json::invalid_length_message(value.as_array().size(),
                                                         "struct BlockTextureEntry with 7 elements"),
                            value.pos());
  }
  return rec::from_json_value<BlockTextureEntry>(std::move(value), kRecordContext);
}

std::string write_block_entry(const BlockTextureEntry& entry) { return rec::to_json_text(entry); }

std::vector<std::pair<std::string, BlockTextureEntry>> parse_block_file(json::Value value) {
  std::vector<std::pair<std::string, BlockTextureEntry>> out;
  if (!value.is_object()) return out;
  for (json::Member& m : value.as_object().members()) {
    Result<BlockTextureEntry> entry = read_block_entry(std::move(m.value));
    // A record that fails is dropped together with its error, and the rest keep the order of the
    // members.
    if (entry) out.emplace_back(std::move(m.key), std::move(entry).value());
  }
  return out;
}

std::string write_block_file(const std::map<std::string, BlockTextureEntry>& entries) {
  return rec::to_json_text(entries, json::Style::Pretty);
}

// Without a "[" the search gives npos, and the whole id is returned. The result points into the
// caller's text and must not outlive it.
std::string_view record_key(std::string_view block_id) { return block_id.substr(0, block_id.find('[')); }

// A key that starts with a colon has an empty namespace, not the default one.
std::string_view key_namespace(std::string_view key) {
  const size_t colon = key.find(':');
  if (colon == std::string_view::npos) return "minecraft";
  return key.substr(0, colon);
}

}  // namespace quarrend::core::block_model

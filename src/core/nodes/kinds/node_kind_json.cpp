// The stored forms of node kinds, compiled here once: the 54 records' JSON readers and writers and
// their fixed-width reader are instantiated in this file only.
#include "core/nodes/kinds/node_kind.hpp"

namespace quarrend::core {

void rec::Json<NodeKind>::write(json::Writer& w, const NodeKind& k) {
  std::visit([&](const auto& a) { detail::write_alternative(w, a); }, k.params);
}

json::Value rec::Json<NodeKind>::to_value(const NodeKind& k) {
  return std::visit([](const auto& a) { return detail::alternative_value(a); }, k.params);
}

Result<NodeKind> rec::Json<NodeKind>::read(json::Value&& v, const ReadContext& ctx) {
  // Inside any document, a kind's messages call a null found a "unit value".
  ReadContext kind_ctx = ctx;
  kind_ctx.null_is_unit = true;
  QRN_TRY(NodeKind::Params p, rec::Json<NodeKind::Params>::read(std::move(v), kind_ctx));
  NodeKind k;
  k.params = std::move(p);
  return k;
}

Result<NodeKind> rec::Fixed<NodeKind>::decode(fixed::Reader& r) {
  QRN_TRY(NodeKind::Params p, rec::Fixed<NodeKind::Params>::decode(r));
  NodeKind k;
  k.params = std::move(p);
  return k;
}

void write_node_kind(json::Writer& w, const NodeKind& k) { rec::Json<NodeKind>::write(w, k); }

std::string node_kind_to_text(const NodeKind& k, json::Style style) { return rec::to_json_text(k, style); }

json::Value node_kind_to_value(const NodeKind& k) { return rec::Json<NodeKind>::to_value(k); }

Result<NodeKind> read_node_kind(json::Parser& p) {
  QRN_TRY(json::Value v, p.parse_value());
  return rec::Json<NodeKind>::read(std::move(v), kNodeKindTextContext);
}

Result<NodeKind> node_kind_from_text(std::string_view text) {
  json::Parser p(text, json::ParseOptions{.duplicates = json::Duplicates::Refuse});
  QRN_TRY(NodeKind k, read_node_kind(p));
  QRN_CHECK(p.finish());
  return k;
}

Result<NodeKind> node_kind_from_value(json::Value&& v) {
  return rec::Json<NodeKind>::read(std::move(v), kNodeKindValueContext);
}

}  // namespace quarrend::core

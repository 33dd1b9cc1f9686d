#include "core/layers/layer_ref.hpp"

namespace quarrend::core {

// Read as the newtype variant of a tagged union would be, so the messages are the shared ones.
Result<LayerRef> read_layer_ref_json(json::Value&& v, const json::ReadContext& ctx) {
  QRN_TRY(rec::detail::Tagged t, rec::detail::read_tagged(std::move(v), ctx));
  const std::optional<LayerCat> cat = layer_cat_from_name(t.name);
  if (!cat) return rec::detail::unknown_variant(ctx, t, kLayerCatNames);
  if (!t.data) return rec::detail::type_error(ctx, "unit variant", "newtype variant", t.pos);
  QRN_TRY(uint8_t index, rec::Json<uint8_t>::read(std::move(*t.data), ctx));
  return LayerRef{*cat, index};
}

}  // namespace quarrend::core

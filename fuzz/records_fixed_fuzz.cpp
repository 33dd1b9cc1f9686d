// Decodes layer records from arbitrary bytes (the first byte picks the record type) with the
// slice and the bounded reader. Both readers agree; a record that decodes re-encodes to exactly
// the bytes it was read from, at the size the size pass computes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/codec/record_fixed.hpp"
#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"

using namespace quarrend;
using namespace quarrend::core;

namespace {

template <class T>
void check(ByteSpan in) {
  fixed::Reader slice = fixed::Reader::slice(in);
  auto a = rec::decode<T>(slice);
  fixed::Reader bounded = fixed::Reader::bounded(in, 0, in.size());
  auto b = rec::decode<T>(bounded);
  if (a.has_value() != b.has_value()) std::abort();
  if (!a) return;
  const Bytes again = rec::encode_to_bytes(*a);
  if (again.size() != slice.position() || again.size() != rec::encoded_size(*a)) std::abort();
  if (std::memcmp(again.data(), in.data(), again.size()) != 0) std::abort();
  if (rec::encode_to_bytes(*b) != again || rec::hash(*a) != rec::hash(*b)) std::abort();
}

using Check = void (*)(ByteSpan);
constexpr Check kChecks[] = {
    check<Material>,        check<GroundCover>,      check<BiomeDef>,
    check<ObjectLayer>,     check<SchematicEntry>,   check<TrunkVariation>,
    check<PlacedObject>,    check<ResourceLayer>,    check<ResourceBlock>,
    check<AltitudePoint>,   check<FeatureLayer>,     check<FeatureBatch>,
    check<FeatureKind>,     check<CombinedLayer>,    check<CombinedRef>,
    check<NamedLayerRef>,   check<std::optional<ExportSteps>>, check<BlockMix>,
    check<BlockProperty>,   check<Disposition>,      check<LayerKind>,
    check<PropType>,        check<std::vector<Material>>, check<std::vector<NamedLayerRef>>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kChecks[data[0] % std::size(kChecks)](ByteSpan(data + 1, size - 1));
  return 0;
}

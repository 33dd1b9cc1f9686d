// The JSON codecs of the object layer records, compiled here once (record.hpp, kCompiledOnce).
#include "core/layers/objects.hpp"

#include "core/codec/record_json_define.hpp"

QRN_JSON_COMPILED_ONCE(quarrend::core::SchematicEntry);
QRN_JSON_COMPILED_ONCE(quarrend::core::ObjectLayer);
QRN_JSON_COMPILED_ONCE(quarrend::core::PlacedObject);

// The JSON codecs of the combined layer and the export steps, compiled here once (record.hpp, kCompiledOnce).
#include "core/layers/combined.hpp"

#include "core/codec/record_json_define.hpp"

QRN_JSON_COMPILED_ONCE(quarrend::core::CombinedLayer);
QRN_JSON_COMPILED_ONCE(quarrend::core::ExportSteps);

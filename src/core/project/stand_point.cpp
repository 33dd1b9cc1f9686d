// The JSON codecs of the camera stand point, compiled here once (record.hpp, kCompiledOnce).
#include "core/project/stand_point.hpp"

#include "core/codec/record_json_define.hpp"

QRN_JSON_COMPILED_ONCE(quarrend::core::StandPoint);

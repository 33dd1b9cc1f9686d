// The project meta record (`Meta`) as a type: the project's stored definitions under the record's
// name. Its stored form and readers are in meta.hpp; the reader of older files' meta
// (legacy_meta.hpp) builds one too.
#pragma once

#include <string_view>

#include "core/codec/record.hpp"
#include "core/project/project_definitions.hpp"

namespace quarrend::io {

// The project's definitions under the meta record's name: its fields and keys are those of the
// project's field table (core/project/project_definitions.hpp) that the table marks stored, in
// table order. Definitions the file does not keep stay at their defaults here.
struct Meta : core::ProjectDefinitions {
  static constexpr std::string_view kRecordName = "Meta";
  friend bool operator==(const Meta&, const Meta&) = default;
};

}  // namespace quarrend::io

template <>
inline constexpr bool quarrend::core::rec::kCompiledOnce<quarrend::io::Meta> = true;


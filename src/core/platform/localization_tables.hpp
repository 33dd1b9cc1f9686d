// The four built-in translation tables: data/translations/{en,fr,es,de}.toml, built into the
// program (cmake/embedded_data.cmake generates the source that defines them). Every table
// carries the same keys; the English one is also the fall-back for keys a table lacks.
#pragma once

#include <span>
#include <string_view>

namespace quarrend::core::localization {

// A built-in table: its language code and TOML text.
struct BuiltinTable {
  std::string_view code;
  std::string_view toml;
};

// The tables in their fixed order: en, fr, es, de.
extern const std::span<const BuiltinTable> kBuiltinTables;

}  // namespace quarrend::core::localization

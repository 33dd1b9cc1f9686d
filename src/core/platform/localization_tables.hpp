// The TOML text of the four built-in translation tables, one source file per language. Every
// table carries the same keys; the English one is also the fall-back for keys a table lacks.
#pragma once

#include <string_view>

namespace quarrend::localization {

extern const std::string_view kTableEn;
extern const std::string_view kTableFr;
extern const std::string_view kTableEs;
extern const std::string_view kTableDe;

}  // namespace quarrend::localization

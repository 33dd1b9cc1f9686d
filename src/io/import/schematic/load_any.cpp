#include "io/import/schematic/load_any.hpp"

namespace quarrend::io::schems {

Result<core::Schematic> load_schematic_any(const std::filesystem::path&) {
  return Error::invalid_data("unsupported schematic format");
}

}  // namespace quarrend::io::schems

// Feeds arbitrary text to the translation-table reader and looks keys up with placeholders; the
// reader must never throw or crash, whatever the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/localization.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quarrend::core::localization::Entries entries = quarrend::core::localization::parse_toml_str(text);
  std::string first_key = entries.empty() ? std::string("missing.key") : entries.begin()->first;
  const quarrend::core::localization::Locale locale{"fz", std::move(entries), "Quarrend", ".quarrend"};
  (void)locale.getf(first_key, {"a", "{0}", "c"});
  (void)quarrend::core::localization::fmt_loc(text.substr(0, 256), {"x", "{1}"});
  return 0;
}

#include "core/text/case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quarrend::core {

std::string to_lower_unicode(std::string_view utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace quarrend::core

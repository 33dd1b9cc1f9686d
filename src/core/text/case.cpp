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

std::string to_upper_unicode(std::string_view utf8) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string upper_first_unicode(std::string_view utf8) {
  const icu::UnicodeString s =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (s.isEmpty()) return {};
  const int32_t first = s.moveIndex32(0, 1);  // the first code point, one or two UTF-16 units
  icu::UnicodeString head = s.tempSubString(0, first);
  head.toUpper(icu::Locale::getRoot());
  head.append(s.tempSubString(first));
  std::string out;
  head.toUTF8String(out);
  return out;
}

}  // namespace quarrend::core

// Unicode case mapping of UTF-8 text (full mappings, the root locale): what sort keys and
// case-insensitive comparisons of user-given names use.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarrend::core {

// The text in lower case ("ÉCOLE" -> "école", "Straße" unchanged); invalid UTF-8 sequences
// become U+FFFD.
std::string to_lower_unicode(std::string_view utf8);
// The whole text in upper case (full mappings: "straße" -> "STRASSE").
std::string to_upper_unicode(std::string_view utf8);
// The text with its first character in upper case (full mapping, so "ß…" becomes "SS…") and the
// rest unchanged; invalid UTF-8 sequences become U+FFFD.
std::string upper_first_unicode(std::string_view utf8);

}  // namespace quarrend::core

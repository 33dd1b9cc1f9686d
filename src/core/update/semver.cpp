// The version reader and precedence of semver.hpp.
#include "core/update/semver.hpp"

#include <algorithm>

namespace quarrend::core::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string describe_char(char c) {
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto u = static_cast<unsigned char>(c);
    return std::string("byte 0x") + kHex[u >> 4] + kHex[u & 15];
  }
  return std::string("character '") + c + "'";
}

struct Reader {
  std::string_view text;
  size_t i = 0;

  bool at_end() const { return i >= text.size(); }

  Error unexpected(std::string_view what) const {
    if (at_end()) return Error::invalid_data("unexpected end of input while parsing " + std::string(what));
    return Error::invalid_data("unexpected " + describe_char(text[i]) + " while parsing " + std::string(what));
  }

  Result<uint64_t> number(std::string_view what) {
    const size_t start = i;
    while (!at_end() && is_digit(text[i])) ++i;
    if (i == start) return unexpected(what);
    const std::string_view digits = text.substr(start, i - start);
    if (digits.size() > 1 && digits[0] == '0') return Error::invalid_data("invalid leading zero in " + std::string(what));
    uint64_t v = 0;
    for (char c : digits) {
      const auto d = static_cast<uint64_t>(c - '0');
      if (v > (UINT64_MAX - d) / 10) return Error::invalid_data("value out of range in " + std::string(what));
      v = v * 10 + d;
    }
    return v;
  }

  Status expect(char c, std::string_view what) {
    if (at_end() || text[i] != c) return unexpected(what);
    ++i;
    return {};
  }

  // Dot-separated identifiers up to `stop` (or the end). Numeric pre-release identifiers must not
  // have leading zeros; build identifiers may.
  Result<std::vector<std::string>> identifiers(std::string_view what, char stop, bool numeric_strict) {
    std::vector<std::string> out;
    while (true) {
      const size_t start = i;
      while (!at_end() && is_ident_char(text[i])) ++i;
      const std::string_view id = text.substr(start, i - start);
      if (id.empty()) {
        if (at_end() || text[i] == '.' || text[i] == stop) return Error::invalid_data("empty identifier in " + std::string(what));
        return unexpected(what);
      }
      if (numeric_strict && all_digits(id) && id.size() > 1 && id[0] == '0') {
        return Error::invalid_data("invalid leading zero in " + std::string(what) + " identifier");
      }
      out.emplace_back(id);
      if (at_end() || text[i] == stop) return out;
      if (text[i] != '.') return unexpected(what);
      ++i;
    }
  }
};

// Numeric identifiers by value (any length), below alphanumeric ones, which compare in ASCII order.
int compare_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    const auto strip = [](std::string_view s) {
      while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
      return s;
    };
    const std::string_view sa = strip(a), sb = strip(b);
    if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
    if (const int c = sa.compare(sb)) return c < 0 ? -1 : 1;
    // Equal values written differently ("07" and "7" in build metadata): the text decides, so
    // that only identical versions compare equal.
    if (const int c = a.compare(b)) return c < 0 ? -1 : 1;
    return 0;
  }
  if (na != nb) return na ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    if (const int c = compare_identifier(a[k], b[k])) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compare_numbers(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  Reader r{text};
  SemVer v;
  if (r.at_end()) return Error::invalid_data("empty string, expected a semver version");
  QRN_TRY(v.major, r.number("major version number"));
  QRN_CHECK(r.expect('.', "major version number"));
  QRN_TRY(v.minor, r.number("minor version number"));
  QRN_CHECK(r.expect('.', "minor version number"));
  QRN_TRY(v.patch, r.number("patch version number"));
  if (!r.at_end() && r.text[r.i] == '-') {
    ++r.i;
    QRN_TRY(v.pre, r.identifiers("pre-release", '+', true));
  }
  if (!r.at_end() && r.text[r.i] == '+') {
    ++r.i;
    QRN_TRY(v.build, r.identifiers("build metadata", '\0', false));
  }
  if (!r.at_end()) return r.unexpected("patch version number");
  return v;
}

int compare(const SemVer& a, const SemVer& b) {
  if (const int c = compare_numbers(a.major, b.major)) return c;
  if (const int c = compare_numbers(a.minor, b.minor)) return c;
  if (const int c = compare_numbers(a.patch, b.patch)) return c;
  // A release ranks above its own pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (const int c = compare_lists(a.pre, b.pre)) return c;
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_lists(a.build, b.build);
}

}  // namespace quarrend::core::update

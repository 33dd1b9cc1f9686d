/*
 * Serialises a value tree to NBT bytes, compares two trees, and converts text between UTF-8 and
 * Java's modified form. The two public write functions wrap the caller's buffer in an NbtWriter
 * and recurse through write_payload, which passes lists and arrays to their own helpers and raises
 * the depth by one per container. Structural errors return at once, while a string error is stored
 * in the writer, so the tree code asks for status() after each name or string. Bytes appended
 * before a failure stay in the buffer.
 */
#include "io/anvil/nbt.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace quarrend::io::anvil {
namespace {

// Counts are signed 32-bit in the format, so sizes are checked against this before the cast; a
// larger one would wrap, for instance to a negative count.
constexpr size_t kMaxCount = static_cast<size_t>(std::numeric_limits<int32_t>::max());

bool is_cont(uint8_t b) { return (b & 0xC0) == 0x80; }

// The code point of a well-formed four-byte UTF-8 sequence at s[i], or 0.
uint32_t four_byte_at(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return 0;
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  if ((b(0) & 0xF8) != 0xF0 || !is_cont(b(1)) || !is_cont(b(2)) || !is_cont(b(3))) return 0;
  const uint32_t cp = (static_cast<uint32_t>(b(0) & 0x07) << 18) | (static_cast<uint32_t>(b(1) & 0x3F) << 12) |
                      (static_cast<uint32_t>(b(2) & 0x3F) << 6) | static_cast<uint32_t>(b(3) & 0x3F);
  // Overlong forms and values past U+10FFFF also give 0, and the caller then copies their bytes
  // singly. The lower bound keeps the later subtraction of 0x10000 from wrapping. F0 9F 98 80
  // gives 0x1F600.
  return cp >= 0x10000 && cp <= 0x10FFFF ? cp : 0;
}

// True when the text is written byte for byte (no NUL and no byte that could start a
// four-byte character): the common case, and the only one for block and biome ids.
bool is_plain(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0 || b >= 0xF0) return false;
  }
  return true;
}

// Splits a 16-bit unit into 4, 6 and 6 bits. It is used for surrogate halves, which strict UTF-8
// forbids: 0xD83D becomes ED A0 BD.
void append_three(Bytes& out, uint32_t unit) {
  out.push_back(static_cast<uint8_t>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<uint8_t>(0x80 | (unit & 0x3F)));
}

Error too_long_error(size_t bytes) {
  return Error::invalid_data("NBT: a string of " + std::to_string(bytes) + " bytes is longer than the " +
                             std::to_string(kMaxNbtStringBytes) + " an NBT string can hold");
}

Status write_payload(NbtWriter& w, const NbtValue& value, size_t depth);

Status write_list(NbtWriter& w, const NbtValue::List& list, size_t depth) {
  if (list.items.size() > kMaxCount) return Error::invalid_data("NBT: a list of more than 2^31 - 1 elements");
  // The declared type is lost here: an empty list of Int reads back with type End and then
  // compares unequal to the one written.
  if (list.items.empty()) {
    w.u8(static_cast<uint8_t>(TagType::End));
    w.i32(0);
    return ok();
  }
  if (list.type == TagType::End) return Error::invalid_data("NBT: a list of End elements that is not empty");
  w.u8(static_cast<uint8_t>(list.type));
  w.i32(static_cast<int32_t>(list.items.size()));
  for (const NbtValue& item : list.items) {
    // Elements carry no id of their own, so a reader decodes each by the list's type; one of
    // another tag would shift everything after it.
    if (item.tag() != list.type) {
      return Error::invalid_data("NBT: an element of tag " + std::to_string(static_cast<int>(item.tag())) +
                                 " in a list of tag " + std::to_string(static_cast<int>(list.type)));
    }
    QRN_CHECK(write_payload(w, item, depth + 1));
  }
  return ok();
}

template <class T>
Status write_array(NbtWriter& w, const std::vector<T>& values) {
  if (values.size() > kMaxCount) return Error::invalid_data("NBT: an array of more than 2^31 - 1 elements");
  w.i32(static_cast<int32_t>(values.size()));
  for (T x : values) {
    if constexpr (sizeof(T) == 1) w.i8(x);
    if constexpr (sizeof(T) == 4) w.i32(x);
    if constexpr (sizeof(T) == 8) w.i64(x);
  }
  return ok();
}

// Writes the payload alone, since a list element has neither id nor name; callers write those
// where the format wants them. `depth` is the number of containers around this value.
Status write_payload(NbtWriter& w, const NbtValue& value, size_t depth) {
  return std::visit(
      [&](const auto& x) -> Status {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, int8_t>) {
          w.i8(x);
        } else if constexpr (std::is_same_v<T, int16_t>) {
          w.i16(x);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          w.i32(x);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          w.i64(x);
        } else if constexpr (std::is_same_v<T, float>) {
          w.f32(x);
        } else if constexpr (std::is_same_v<T, double>) {
          w.f64(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          w.string(x);
          return w.status();
        } else if constexpr (std::is_same_v<T, NbtValue::List>) {
          // The root has depth 0, so 512 nested containers pass and the 513th is refused. Scalars
          // inside the deepest one are still written, and the limit also bounds the recursion.
          if (depth >= kMaxNbtDepth) return Error::invalid_data("NBT: nesting deeper than 512 levels");
          return write_list(w, x, depth);
        } else if constexpr (std::is_same_v<T, NbtValue::Compound>) {
          if (depth >= kMaxNbtDepth) return Error::invalid_data("NBT: nesting deeper than 512 levels");
          for (const auto& [name, item] : x.entries) {
            w.tag(item.tag(), name);
            // An over-long name has already been replaced by an empty one in the buffer, so
            // writing stops before its payload follows under the wrong name.
            QRN_CHECK(w.status());
            QRN_CHECK(write_payload(w, item, depth + 1));
          }
          w.end();
        } else {
          return write_array(w, x);
        }
        return ok();
      },
      value.v);
}

bool same(const NbtValue& a, const NbtValue& b);

bool same_list(const NbtValue::List& a, const NbtValue::List& b) {
  if (a.type != b.type || a.items.size() != b.items.size()) return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (!same(a.items[i], b.items[i])) return false;
  }
  return true;
}

bool same(const NbtValue& a, const NbtValue& b) {
  // Must come first: std::get below throws when the two variants hold different alternatives.
  if (a.v.index() != b.v.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.v);
        if constexpr (std::is_same_v<T, float>) {
          // Comparing bits also makes 0.0 and -0.0 different, as their written bytes are.
          return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
        } else if constexpr (std::is_same_v<T, double>) {
          return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
        } else if constexpr (std::is_same_v<T, NbtValue::List>) {
          return same_list(x, y);
        } else if constexpr (std::is_same_v<T, NbtValue::Compound>) {
          // Entries are compared position by position, so two compounds with the same entries in
          // another order are unequal.
          if (x.entries.size() != y.entries.size()) return false;
          for (size_t i = 0; i < x.entries.size(); ++i) {
            if (x.entries[i].first != y.entries[i].first || !same(x.entries[i].second, y.entries[i].second)) {
              return false;
            }
          }
          return true;
        } else {
          return x == y;
        }
      },
      a.v);
}

}  // namespace

// Nothing looks for an earlier entry of that name: a second one is written out too, but find()
// keeps returning the first.
void NbtValue::add(std::string_view name, NbtValue value) {
  if (auto* c = get<Compound>()) c->entries.emplace_back(std::string(name), std::move(value));
}

void NbtValue::push(NbtValue item) {
  if (auto* l = get<List>()) l->items.push_back(std::move(item));
}

// The pointer leads into this compound's vector, so a later add() to the same compound may
// invalidate it.
const NbtValue* NbtValue::find(std::string_view name) const {
  const auto* c = get<Compound>();
  if (!c) return nullptr;
  for (const auto& [key, value] : c->entries) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::optional<int64_t> NbtValue::as_integer() const {
  if (const auto* x = get<int8_t>()) return *x;
  if (const auto* x = get<int16_t>()) return *x;
  if (const auto* x = get<int32_t>()) return *x;
  if (const auto* x = get<int64_t>()) return *x;
  return std::nullopt;
}

std::optional<int32_t> NbtValue::as_int() const {
  if (const auto* x = get<int8_t>()) return *x;
  if (const auto* x = get<int16_t>()) return *x;
  if (const auto* x = get<int32_t>()) return *x;
  return std::nullopt;
}

bool NbtValue::operator==(const NbtValue& other) const { return same(*this, other); }

Status write_tag_content(Bytes& out, const NbtValue& value) {
  NbtWriter w(out);
  return write_payload(w, value, 0);
}

Status write_named_tag(Bytes& out, std::string_view name, const NbtValue& value) {
  NbtWriter w(out);
  w.tag(value.tag(), name);
  QRN_CHECK(w.status());
  return write_payload(w, value, 0);
}

void NbtWriter::f32(float v) { be(std::bit_cast<uint32_t>(v)); }
void NbtWriter::f64(double v) { be(std::bit_cast<uint64_t>(v)); }

// The length comes before the bytes, so the encoded size must be known first. Plain text encodes
// to its own size and is copied whole; other text is measured, then converted.
void NbtWriter::string(std::string_view s) {
  if (is_plain(s)) {
    if (s.size() > kMaxNbtStringBytes) {
      // Only the first error is kept. The zero length written next stands for an empty string, so
      // whatever the encoder appends afterwards still lines up.
      if (!error_) error_ = too_long_error(s.size());
      u16(0);
      return;
    }
    u16(static_cast<uint16_t>(s.size()));
    raw(as_bytes(s));
    return;
  }
  // This size becomes the length prefix, so modified_utf8_size and append_modified_utf8 must take
  // the same branch for each character; a change to one needs the same change in the other.
  const size_t n = modified_utf8_size(s);
  if (n > kMaxNbtStringBytes) {
    if (!error_) error_ = too_long_error(n);
    u16(0);
    return;
  }
  u16(static_cast<uint16_t>(n));
  append_modified_utf8(out_, s);
}

void NbtWriter::longs(const uint64_t* values, size_t n) {
  // Swapped into a small stack block and appended from there: growing the buffer by the bytes'
  // count would first fill them with zeros, only to overwrite them at once.
  constexpr size_t kBlock = 128;
  uint64_t swapped[kBlock];
  for (size_t at = 0; at < n; at += kBlock) {
    // The last block may be short: 300 values go out as 128, 128 and 44.
    const size_t m = std::min(kBlock, n - at);
    // Yields big-endian bytes on a little-endian host; unlike be(), which shifts, it depends on
    // the host's byte order.
    for (size_t i = 0; i < m; ++i) swapped[i] = __builtin_bswap64(values[at + i]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(swapped);
    out_.insert(out_.end(), bytes, bytes + m * 8);
  }
}

Status NbtWriter::status() const {
  if (error_) return *error_;
  return ok();
}

// An "a" followed by U+1F600 is 5 bytes as stored and 1 + 6 = 7 encoded.
size_t modified_utf8_size(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\0') {
      n += 2;
      ++i;
    } else if (four_byte_at(s, i) != 0) {
      n += 6;
      i += 4;
    } else {
      ++n;
      ++i;
    }
  }
  return n;
}

void append_modified_utf8(Bytes& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0) {
      out.push_back(0xC0);
      out.push_back(0x80);
      ++i;
    } else if (const uint32_t cp = four_byte_at(s, i); cp != 0) {
      // The 20 bits left are split ten and ten. For U+1F600, v is 0xF600, giving D83D and DE00,
      // written as ED A0 BD ED B8 80.
      const uint32_t v = cp - 0x10000;
      append_three(out, 0xD800 + (v >> 10));
      append_three(out, 0xDC00 + (v & 0x3FF));
      i += 4;
    } else {
      // Malformed input is not rejected: a stray lead or continuation byte is copied like any
      // other.
      out.push_back(b);
      ++i;
    }
  }
}

std::string from_modified_utf8(ByteSpan bytes) {
  std::string out;
  // Decoding never lengthens the text (2 bytes become 1, 6 become 4), so one reservation is
  // enough.
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = bytes[i];
    if (b == 0xC0 && i + 1 < n && bytes[i + 1] == 0x80) {
      out.push_back('\0');
      i += 2;
      continue;
    }
    // A high surrogate (ED A0..AF xx) directly followed by a low one (ED B0..BF xx).
    if (b == 0xED && i + 5 < n && (bytes[i + 1] & 0xF0) == 0xA0 && is_cont(bytes[i + 2]) && bytes[i + 3] == 0xED &&
        (bytes[i + 4] & 0xF0) == 0xB0 && is_cont(bytes[i + 5])) {
      // Each half gives ten bits, four from its middle byte and six from its last. ED A0 BD ED B8
      // 80 has hi 0x3D and lo 0x200, so cp is 0x1F600.
      const uint32_t hi = ((bytes[i + 1] & 0x0Fu) << 6) | (bytes[i + 2] & 0x3Fu);
      const uint32_t lo = ((bytes[i + 4] & 0x0Fu) << 6) | (bytes[i + 5] & 0x3Fu);
      const uint32_t cp = 0x10000 + (hi << 10) + lo;
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      i += 6;
      continue;
    }
    // A surrogate without its partner also passes through here byte by byte, so the result may not
    // be valid UTF-8.
    out.push_back(static_cast<char>(b));
    ++i;
  }
  return out;
}

}  // namespace quarrend::io::anvil

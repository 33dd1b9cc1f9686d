// The BLOB functions that read and write numbers and text as bytes: `parse_le_int`,
// `parse_be_float`, `write_le`, `write_utf8`, ... over a span (start, length) or a range of the
// BLOB. A span is clamped to the BLOB (a negative start counts from the end); numbers take at most
// eight bytes, and a shorter span fills the rest of the eight with zeros, in the byte order named.
// Writes never grow the BLOB: what falls outside it is dropped.
#include <algorithm>
#include <array>
#include <cstring>

#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/stdlib.hpp"
#include "scripting/rhai/stdlib_support.hpp"

namespace quarrend::scripting::rhai {
namespace {

using stdlib::range_span;
using stdlib::span;
using Bytes8 = std::array<uint8_t, 8>;

// The span's bytes (at most eight) at the front of eight bytes, the rest zero.
Bytes8 read8(const Blob& b, std::pair<size_t, size_t> s) {
  Bytes8 buf{};
  size_t n = std::min<size_t>(s.second - s.first, buf.size());
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(s.first), n, buf.begin());
  return buf;
}

uint64_t from_bytes(const Bytes8& buf, bool little) {
  uint64_t v = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    size_t k = little ? buf.size() - 1 - i : i;
    v = (v << 8) | buf[k];
  }
  return v;
}

Bytes8 to_bytes(uint64_t v, bool little) {
  Bytes8 buf{};
  for (size_t i = 0; i < buf.size(); ++i) {
    size_t k = little ? i : buf.size() - 1 - i;
    buf[k] = static_cast<uint8_t>(v >> (8 * i));
  }
  return buf;
}

INT parse_int(const Blob& b, std::pair<size_t, size_t> s, bool little) {
  return static_cast<INT>(from_bytes(read8(b, s), little));
}

FLOAT parse_float(const Blob& b, std::pair<size_t, size_t> s, bool little) {
  uint64_t bits = from_bytes(read8(b, s), little);
  FLOAT f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void write_bits(Blob& b, std::pair<size_t, size_t> s, uint64_t bits, bool little) {
  Bytes8 buf = to_bytes(bits, little);
  size_t n = std::min<size_t>(s.second - s.first, buf.size());
  std::copy_n(buf.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(s.first));
}

uint64_t bits_of(FLOAT f) {
  uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Copies the text's bytes (all of them, or its ASCII characters only) into the span.
void write_text(Blob& b, std::pair<size_t, size_t> s, const std::string& text, bool ascii_only) {
  size_t at = s.first;
  for (char c : text) {
    if (at >= s.second) break;
    if (ascii_only && (static_cast<unsigned char>(c) & 0x80) != 0) continue;
    b[at++] = static_cast<uint8_t>(c);
  }
}

// Registers `name` over (start, len) and over a range.
template <class F>
void both_spans(Engine& e, const std::string& name, F f) {
  e.register_fn(name, [f](const Blob& b, INT start, INT len) { return f(b, span(start, len, b.size())); });
  e.register_fn(name, [f](const Blob& b, const Range& r) { return f(b, range_span(r, b.size())); });
}

template <class V, class F>
void both_spans_write(Engine& e, const std::string& name, F f) {
  e.register_fn(name, [f](Blob& b, INT start, INT len, V v) { f(b, span(start, len, b.size()), v); });
  e.register_fn(name, [f](Blob& b, const Range& r, V v) { f(b, range_span(r, b.size()), v); });
}

}  // namespace

void register_blob_bytes(Engine& e) {
  for (bool little : {true, false}) {
    std::string order = little ? "le" : "be";
    both_spans(e, "parse_" + order + "_int", [little](const Blob& b, std::pair<size_t, size_t> s) { return parse_int(b, s, little); });
    both_spans(e, "parse_" + order + "_float", [little](const Blob& b, std::pair<size_t, size_t> s) { return parse_float(b, s, little); });
    both_spans_write<INT>(e, "write_" + order, [little](Blob& b, std::pair<size_t, size_t> s, INT v) {
      write_bits(b, s, static_cast<uint64_t>(v), little);
    });
    both_spans_write<FLOAT>(e, "write_" + order, [little](Blob& b, std::pair<size_t, size_t> s, FLOAT v) {
      write_bits(b, s, bits_of(v), little);
    });
  }
  both_spans_write<const std::string&>(e, "write_utf8", [](Blob& b, std::pair<size_t, size_t> s, const std::string& t) {
    write_text(b, s, t, false);
  });
  both_spans_write<const std::string&>(e, "write_ascii", [](Blob& b, std::pair<size_t, size_t> s, const std::string& t) {
    write_text(b, s, t, true);
  });
}

}  // namespace quarrend::scripting::rhai

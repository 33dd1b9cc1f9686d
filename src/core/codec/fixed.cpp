/*
 * Decodes the fixed-width form and checks UTF-8. Integer reads go through read_le, which asks
 * require for the bytes before touching them and then advances the position; signed and
 * floating-point reads reinterpret the unsigned value of the same width. Text does its own budget
 * and length checks, because its slice-mode error differs from that of other reads.
 */
#include "core/codec/fixed.hpp"

namespace quarrend::core::fixed {

Error end_of_input_error(const Reader& r) {
  return Error::invalid_data(r.is_bounded() ? "failed to fill whole buffer" : "unexpected end of file");
}

Error invalid_variant_error(uint32_t found, uint32_t variants) {
  return Error::invalid_data("invalid value: integer `" + std::to_string(found) +
                             "`, expected variant index 0 <= i < " + std::to_string(variants));
}

// Charges the budget but leaves the position to the caller. The budget is tested first, so a read
// that exceeds both limits reports the size limit. With budget 10 and 4 bytes left, asking for 8
// lowers the budget to 2 and then fails as an unfilled buffer.
Status Reader::require(uint64_t n) {
  if (budget_) {
    if (n > *budget_) return Error::invalid_data("the size limit has been reached");
    *budget_ -= n;
  }
  // Comparing with the remaining count avoids adding n to the position, which could overflow for a
  // huge n.
  if (n > remaining()) return end_of_input_error(*this);
  return ok();
}

template <class U>
Result<U> Reader::read_le() {
  QRN_CHECK(require(sizeof(U)));
  U v = 0;
  // Shifting makes the result independent of the host's byte order: bytes 34 12 (hex) give 0x1234.
  for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(data_[pos_ + i]) << (8 * i));
  pos_ += sizeof(U);
  return v;
}

Result<uint8_t> Reader::u8() { return read_le<uint8_t>(); }
Result<uint16_t> Reader::u16() { return read_le<uint16_t>(); }
Result<uint32_t> Reader::u32() { return read_le<uint32_t>(); }
Result<uint64_t> Reader::u64() { return read_le<uint64_t>(); }

Result<int8_t> Reader::i8() {
  QRN_TRY(uint8_t v, u8());
  return static_cast<int8_t>(v);
}
Result<int16_t> Reader::i16() {
  QRN_TRY(uint16_t v, u16());
  return static_cast<int16_t>(v);
}
Result<int32_t> Reader::i32() {
  QRN_TRY(uint32_t v, u32());
  return static_cast<int32_t>(v);
}
Result<int64_t> Reader::i64() {
  QRN_TRY(uint64_t v, u64());
  return static_cast<int64_t>(v);
}
Result<float> Reader::f32() {
  QRN_TRY(uint32_t v, u32());
  return std::bit_cast<float>(v);
}
Result<double> Reader::f64() {
  QRN_TRY(uint64_t v, u64());
  return std::bit_cast<double>(v);
}

Result<bool> Reader::boolean() {
  QRN_TRY(uint8_t v, u8());
  if (v > 1) return Error::invalid_data("invalid u8 while decoding bool, expected 0 or 1, found " + std::to_string(v));
  return v == 1;
}

// Reads the tag alone; on true the caller must read the value that follows.
Result<bool> Reader::option_tag() {
  QRN_TRY(uint8_t v, u8());
  if (v > 1) return Error::invalid_data("tag for enum is not valid, found " + std::to_string(v));
  return v == 1;
}

Result<uint32_t> Reader::variant_index(uint32_t variants) {
  QRN_TRY(uint32_t v, u32());
  if (v >= variants) return invalid_variant_error(v, variants);
  return v;
}

Result<Bytes> Reader::raw(size_t n) {
  QRN_CHECK(require(n));
  Bytes out(data_.begin() + static_cast<ptrdiff_t>(pos_), data_.begin() + static_cast<ptrdiff_t>(pos_ + n));
  pos_ += n;
  return out;
}

Result<std::string> Reader::string() {
  // The count itself costs 8 bytes of budget, so "abc" costs 11 in all.
  QRN_TRY(uint64_t n, u64());
  if (budget_) {
    // Bounded: the budget stops an absurd count before it is allocated; short input is then
    // reported as an unfilled buffer.
    if (n > *budget_) return Error::invalid_data("the size limit has been reached");
    *budget_ -= n;
    if (n > remaining()) return end_of_input_error(*this);
  } else if (n > remaining()) {
    // The slice reader reports a text longer than its input as a bare end-of-input error.
    return Error::invalid_data("");
  }
  // The checks above guarantee that n fits in the remaining input, so the cast to size_t loses
  // nothing.
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<size_t>(n));
  pos_ += static_cast<size_t>(n);
  if (!is_valid_utf8(s)) return Error::invalid_data("string is not valid utf8");
  return s;
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // Reached for a continuation byte without a lead (0x80 to 0xBF) and for 0xF8 and above.
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Each length has a smallest code point; below it the form is overlong. C0 80 decodes to 0 in
    // two bytes and is refused.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    // ED A0 80 decodes to U+D800, a surrogate, and F4 90 80 80 to U+110000, past the last code
    // point.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace quarrend::core::fixed

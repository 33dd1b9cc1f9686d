/*
 * Decodes a byte span holding one named root tag into a value tree. read_nbt drives a single
 * Reader, whose cursor moves forward through id, name and payload, with payload() recursing into
 * lists and compounds. Every read is checked against the bytes that remain, and a running total of
 * values is held against the caller's limits. Those limits also choose between strict and lenient
 * counts, the wording of some errors, and the treatment of repeated names, invalid text and
 * trailing bytes.
 */
#include "io/anvil/nbt_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "core/text/utf8.hpp"

namespace quarrend::io::anvil {
namespace {

// The fewest input bytes one payload of a tag can take: what a list's count is checked against.
size_t min_payload_size(TagType t) {
  // Variable-size tags count their fixed part: a string its 2-byte length, an array its 4-byte
  // count, a list its element id plus count, a compound its closing End byte. End gives 0, which
  // switches the count check off.
  switch (t) {
    case TagType::End: return 0;
    case TagType::Byte: return 1;
    case TagType::Short: return 2;
    case TagType::Int: return 4;
    case TagType::Long: return 8;
    case TagType::Float: return 4;
    case TagType::Double: return 8;
    case TagType::ByteArray: return 4;
    case TagType::String: return 2;
    case TagType::List: return 5;
    case TagType::Compound: return 1;
    case TagType::IntArray: return 4;
    case TagType::LongArray: return 4;
  }
  return 1;
}

// The entry of a compound being read that has a given name: a scan while the compound is small,
// an index once it grows (a palette of thousands of names would otherwise cost a scan per entry).
class RepeatedNames {
 public:
  // The result points into the entries and holds only until the next append. Use one instance per
  // compound, because the index remembers how far it has read.
  NbtValue* find(NbtValue::Compound& c, const std::string& name) {
    static constexpr size_t kScanned = 16;
    auto& entries = c.entries;
    if (entries.size() < kScanned) {
      for (auto& [key, value] : entries) {
        if (key == name) return &value;
      }
      return nullptr;
    }
    // Catches up on entries appended since the last call. Positions are stored rather than
    // pointers, since the vector moves its elements as it grows; replacing a value in place leaves
    // them right.
    for (; indexed_ < entries.size(); ++indexed_) index_.emplace(entries[indexed_].first, indexed_);
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries[it->second].second;
  }

 private:
  std::unordered_map<std::string, size_t> index_;
  size_t indexed_ = 0;
};

class Reader {
 public:
  // The limits are held by reference and must outlive the reader.
  Reader(ByteSpan data, const NbtReadLimits& limits) : data_(data), limits_(limits) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

  Error fail(const std::string& what) const {
    return Error::invalid_data("NBT: " + what + " at byte " + std::to_string(pos_));
  }

  Error truncated() const {
    if (limits_.plain_messages) return Error::invalid_data("truncated NBT data");
    return fail("input ends");
  }

  Error unsupported(unsigned id) const {
    if (limits_.plain_messages) return Error::invalid_data("unsupported NBT tag " + std::to_string(id));
    return fail("unknown tag id " + std::to_string(id));
  }

  // Checks without moving the cursor. Since the cursor advances only past bytes checked to be
  // there, remaining() cannot wrap below zero.
  Status need(size_t n) const {
    if (remaining() < n) {
      if (limits_.plain_messages) return truncated();
      return fail("input ends: " + std::to_string(n) + " bytes needed, " + std::to_string(remaining()) + " remain");
    }
    return ok();
  }

  template <class U>
  Result<U> be() {
    QRN_CHECK(need(sizeof(U)));
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | data_[pos_ + i]);
    pos_ += sizeof(U);
    return v;
  }

  Result<TagType> tag_type() {
    QRN_TRY(uint8_t id, be<uint8_t>());
    if (id > static_cast<uint8_t>(TagType::LongArray)) {
      // Steps back so that the reported position is that of the id byte itself.
      --pos_;
      return unsupported(id);
    }
    return static_cast<TagType>(id);
  }

  Result<std::string> string() {
    QRN_TRY(uint16_t n, be<uint16_t>());
    QRN_CHECK(need(n));
    std::string s = from_modified_utf8(data_.subspan(pos_, n));
    pos_ += n;
    // Validity is tested after decoding, because C0 80 and surrogate pairs are correct in the file
    // but would not pass as UTF-8.
    if (limits_.replace_invalid_utf8 && !utf8::is_valid(s)) return utf8::lossy(s);
    return s;
  }

  // A signed 32-bit count of elements of `element_size` bytes at least, checked against the
  // input before the caller reserves anything.
  Result<size_t> count(size_t element_size) {
    QRN_TRY(uint32_t raw, be<uint32_t>());
    const auto n = static_cast<int32_t>(raw);
    // Here a negative count means empty and a large one is returned unchecked, so the caller has
    // to bound it before allocating.
    if (limits_.lenient_counts) return n < 0 ? size_t{0} : static_cast<size_t>(n);
    if (n < 0) {
      pos_ -= 4;
      return fail("negative count " + std::to_string(n));
    }
    const auto un = static_cast<size_t>(n);
    // Dividing avoids the overflow a multiplication could have. With 100 bytes left and 8-byte
    // elements, 12 pass and 13 are refused.
    if (element_size != 0 && un > remaining() / element_size) {
      pos_ -= 4;
      return fail("count " + std::to_string(n) + " needs more than the " + std::to_string(remaining()) +
                  " bytes that remain");
    }
    return un;
  }

  Status take_values(size_t n) {
    // values_ never exceeds the maximum, so the subtraction cannot wrap, while adding n first
    // could. The root, list elements and compound entries count; array elements do not, being
    // bounded by the input size.
    if (n > limits_.max_values - values_) {
      return fail("more than " + std::to_string(limits_.max_values) + " values");
    }
    values_ += n;
    return ok();
  }

  Result<NbtValue> payload(TagType t, size_t depth);

 private:
  template <class T>
  Result<NbtValue> array(size_t element_size) {
    QRN_TRY(size_t n, count(element_size));
    // A lenient count was not checked yet: the elements are all there or the value is refused.
    if (n > remaining() / element_size) return truncated();
    std::vector<T> out(n);
    for (size_t i = 0; i < n; ++i) {
      using U = std::make_unsigned_t<T>;
      // Accumulates in the unsigned type and casts once at the end, so FF FF FF FF becomes -1.
      U v = 0;
      for (size_t k = 0; k < sizeof(T); ++k) v = static_cast<U>((v << 8) | data_[pos_ + k]);
      out[i] = static_cast<T>(v);
      pos_ += sizeof(T);
    }
    return NbtValue{std::move(out)};
  }

  Result<NbtValue> list(size_t depth) {
    QRN_TRY(TagType type, tag_type());
    QRN_TRY(size_t n, count(min_payload_size(type)));
    if (type == TagType::End && n != 0) {
      if (limits_.plain_messages) return unsupported(0);
      return fail("a list of End elements with " + std::to_string(n) + " elements");
    }
    const bool lenient = limits_.lenient_counts;
    // A strict count is charged whole before anything is reserved. A lenient one may be far too
    // large, so it is charged element by element and its reservation capped; the loop then fails
    // once input or allowance runs out.
    if (!lenient) QRN_CHECK(take_values(n));
    NbtValue::List out{type, {}};
    out.items.reserve(lenient ? std::min(n, limits_.reserve_cap) : n);
    for (size_t i = 0; i < n; ++i) {
      if (lenient) QRN_CHECK(take_values(1));
      QRN_TRY(NbtValue item, payload(type, depth + 1));
      out.items.push_back(std::move(item));
    }
    return NbtValue{std::move(out)};
  }

  Result<NbtValue> compound(size_t depth) {
    NbtValue::Compound out;
    RepeatedNames repeated;
    for (;;) {
      QRN_TRY(TagType type, tag_type());
      if (type == TagType::End) break;
      QRN_TRY(std::string name, string());
      // Charged before the payload is read, and also for an entry that later replaces an earlier
      // one.
      QRN_CHECK(take_values(1));
      QRN_TRY(NbtValue item, payload(type, depth + 1));
      if (limits_.replace_repeated_names) {
        // The later value takes the earlier one's place in the order. With the option off both
        // entries stay, and NbtValue::find returns the first.
        if (NbtValue* earlier = repeated.find(out, name)) {
          *earlier = std::move(item);
          continue;
        }
      }
      out.entries.emplace_back(std::move(name), std::move(item));
    }
    return NbtValue{std::move(out)};
  }


  ByteSpan data_;
  const NbtReadLimits& limits_;
  size_t pos_ = 0;
  size_t values_ = 0;
};

Result<NbtValue> Reader::payload(TagType t, size_t depth) {
  switch (t) {
    case TagType::End:
      if (limits_.plain_messages) return unsupported(0);
      return fail("an End tag where a value belongs");
    case TagType::Byte: {
      QRN_TRY(uint8_t v, be<uint8_t>());
      return NbtValue::make_byte(static_cast<int8_t>(v));
    }
    case TagType::Short: {
      QRN_TRY(uint16_t v, be<uint16_t>());
      return NbtValue::make_short(static_cast<int16_t>(v));
    }
    case TagType::Int: {
      QRN_TRY(uint32_t v, be<uint32_t>());
      return NbtValue::make_int(static_cast<int32_t>(v));
    }
    case TagType::Long: {
      QRN_TRY(uint64_t v, be<uint64_t>());
      return NbtValue::make_long(static_cast<int64_t>(v));
    }
    case TagType::Float: {
      QRN_TRY(uint32_t v, be<uint32_t>());
      return NbtValue::make_float(std::bit_cast<float>(v));
    }
    case TagType::Double: {
      QRN_TRY(uint64_t v, be<uint64_t>());
      return NbtValue::make_double(std::bit_cast<double>(v));
    }
    case TagType::ByteArray: return array<int8_t>(1);
    case TagType::String: {
      QRN_TRY(std::string s, string());
      return NbtValue::make_string(std::move(s));
    }
    case TagType::List:
    case TagType::Compound:
      // Tested before descending, so hostile nesting cannot exhaust the call stack. The root is at
      // depth 0, so max_depth containers may be nested.
      if (depth >= limits_.max_depth) return fail("nesting deeper than " + std::to_string(limits_.max_depth) + " levels");
      return t == TagType::List ? list(depth) : compound(depth);
    case TagType::IntArray: return array<int32_t>(4);
    case TagType::LongArray: return array<int64_t>(8);
  }
  return fail("unknown tag");
}

}  // namespace

Result<NamedNbt> read_nbt(ByteSpan data, const NbtReadLimits& limits) {
  Reader r(data, limits);
  QRN_TRY(TagType type, r.tag_type());
  if (type == TagType::End) return r.fail("an End tag as the root");
  QRN_TRY(std::string name, r.string());
  // The root counts as a value too, so a maximum of 0 refuses every input.
  QRN_CHECK(r.take_values(1));
  QRN_TRY(NbtValue value, r.payload(type, 0));
  // The cursor now stands just past the root, so the error position is that of the first extra
  // byte.
  if (r.remaining() != 0 && !limits.ignore_trailing_bytes) return r.fail(std::to_string(r.remaining()) + " bytes after the root tag");
  return NamedNbt{std::move(name), std::move(value)};
}

}  // namespace quarrend::io::anvil

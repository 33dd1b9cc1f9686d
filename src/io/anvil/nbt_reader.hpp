// Reads NBT bytes (an uncompressed file or chunk) into an `NbtValue` tree: for tests of the
// encoders and for reading files the game wrote, such as level.dat. The input is outside data,
// so the reader trusts no count: every count is checked against the bytes that remain before
// anything is reserved, nesting is bounded, and so is the number of values built.
//
// Pure function of its input; any number of threads may read at once.
#pragma once

#include <cstddef>
#include <string>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "io/anvil/nbt.hpp"

namespace quarrend::io::anvil {

struct NbtReadLimits {
  // Deepest nesting of compounds and lists (the root compound is level 1).
  size_t max_depth = kMaxNbtDepth;
  // Most values in the tree (an array counts as one): bounds memory whatever the input claims.
  size_t max_values = size_t{1} << 22;

  // The rules below are off for the game's own files, which must follow the format exactly, and on
  // for files written by other tools (schematics), which are read as far as they make sense.

  // Strings: Java's modified UTF-8 pairs are undone, then every ill-formed sequence becomes U+FFFD.
  bool replace_invalid_utf8 = false;
  // Bytes after the root tag are ignored instead of refused.
  bool ignore_trailing_bytes = false;
  // A negative count is an empty value, and a count is not checked against the input up front:
  // a list reserves at most `reserve_cap` elements and reads its elements one by one, an array is
  // refused once it is seen to run past the end. Either way a false count ends as "truncated"
  // without a large allocation first.
  bool lenient_counts = false;
  size_t reserve_cap = 4096;
  // A later compound entry with the name of an earlier one replaces it (else both are kept).
  bool replace_repeated_names = false;
  // The two faults of the data itself say "truncated NBT data" and "unsupported NBT tag N", with no
  // offset; the limits above keep their own messages.
  bool plain_messages = false;
};

struct NamedNbt {
  std::string name;
  NbtValue value;
};

// Reads one named tag (id, name, payload) that must span the whole input. Strings are decoded
// from modified UTF-8 (see nbt.hpp). Errors name the byte offset where the input went wrong.
[[nodiscard]] Result<NamedNbt> read_nbt(ByteSpan data, const NbtReadLimits& limits = {});

}  // namespace quarrend::io::anvil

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
};

struct NamedNbt {
  std::string name;
  NbtValue value;
};

// Reads one named tag (id, name, payload) that must span the whole input. Strings are decoded
// from modified UTF-8 (see nbt.hpp). Errors name the byte offset where the input went wrong.
[[nodiscard]] Result<NamedNbt> read_nbt(ByteSpan data, const NbtReadLimits& limits = {});

}  // namespace quarrend::io::anvil

// The first chunk of an exported world's region file, as the independent Python decoder
// (tests/io/anvil/decode_chunk.py) summarises it: blocks by section, biomes, fluid ticks and the
// heightmap. For tests that check what an export wrote without trusting our own reader.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::test {

// The decoder's summary of the chunk the region's first header entry points at; none when no
// Python with the lz4 module can run it, an error text starting with "!" when the region is
// malformed or the decoder fails. `scratch` holds the chunk and the decoder's output.
inline std::optional<std::string> decode_first_chunk(const std::filesystem::path& region_file,
                                                     const std::filesystem::path& scratch) {
  const auto python = python_with("lz4.block", scratch);
  if (!python) return std::nullopt;
  const std::string region = read_file(region_file);
  if (region.size() < 8192) return "! short region";
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(region[i])); };
  const size_t offset = ((byte(0) << 16) | (byte(1) << 8) | byte(2)) * size_t{4096};
  if (offset + 5 >= region.size()) return "! bad offset";
  const uint32_t length = (byte(offset) << 24) | (byte(offset + 1) << 16) | (byte(offset + 2) << 8) | byte(offset + 3);
  const std::filesystem::path chunk = scratch / "chunk.bin";
  write_file(chunk, region.substr(offset + 5, length - 1));
  const std::filesystem::path script = std::filesystem::path(QUARREND_TEST_DATA) / ".." / "io" / "anvil" /
                                       "decode_chunk.py";
  const std::filesystem::path decoded = scratch / "decoded.txt";
  const auto status = run_process({*python, script.string(), chunk.string(), std::to_string(byte(offset + 4))}, decoded);
  if (!status || *status != 0) return "! decoder failed: " + read_file(decoded.string() + ".err");
  return read_file(decoded);
}

}  // namespace quarrend::test

// The object-stream corpus under tests/data/worldpainter (written by the Java programs beside it):
// the raw streams, the world file's stream unpacked, and their JSON descriptions.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "io/anvil/chunk_compression.hpp"

namespace quarrend::test::wp {

inline std::filesystem::path corpus_dir() { return std::filesystem::path(QUARREND_TEST_DATA) / "worldpainter"; }

inline Bytes read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream of a corpus entry: NAME.ser, or for "world" the gzip stream of small.world unpacked.
inline Bytes corpus_stream(const std::string& name) {
  if (name != "world") return read_bytes(corpus_dir() / (name + ".ser"));
  auto r = io::anvil::inflate_stream(read_bytes(corpus_dir() / "small.world"), size_t{1} << 26, true);
  return r ? std::move(r).value() : Bytes{};
}

inline const std::vector<std::string>& corpus_names() {
  static const std::vector<std::string> names{"collections", "graph", "reset", "world"};
  return names;
}

}  // namespace quarrend::test::wp

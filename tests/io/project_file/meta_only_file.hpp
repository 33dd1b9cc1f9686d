// A project file of header, meta slot and index only, every region slot empty: how tests make a
// file around a meta of their own (a map size claimed by a small file, a legacy meta).
#pragma once

#include <filesystem>
#include <string>

#include "io/project_file/container.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::test_files {

// `meta` is the compressed slot; the region grid is sized for a w × d map.
inline void write_meta_only_file(const std::filesystem::path& path, const Bytes& meta, uint64_t w, uint64_t d) {
  FileIndex fi;
  fi.meta = {kHeaderSize, static_cast<uint32_t>(meta.size()), static_cast<uint32_t>(meta.size())};
  ProjectHeader h;
  h.regions_x = static_cast<uint32_t>(regions_along(w));
  h.regions_z = static_cast<uint32_t>(regions_along(d));
  fi.regions.assign(uint64_t{h.regions_x} * h.regions_z * kPlanesPerRegion, SlotEntry{});
  h.index_offset = kHeaderSize + meta.size();
  const auto header = encode_header(h);
  std::string bytes(header.begin(), header.end());
  bytes.append(meta.begin(), meta.end());
  const Bytes encoded = encode_file_index(fi);
  bytes.append(encoded.begin(), encoded.end());
  test::write_file(path, bytes);
}

}  // namespace quarrend::io::test_files

// ZIP archives built in memory for the jar and pack tests, with libzip, and small PNG textures.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "io/image/png.hpp"

namespace quarrend::io::test_zip {

struct Entry {
  std::string name;
  std::string data;
  bool folder = false;
};

// An archive holding the entries in order (deflated), as its bytes.
inline Bytes make_zip(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(target);
  zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  for (const Entry& e : entries) {
    if (e.folder) {
      zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW);
      continue;
    }
    zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_RAW);
  }
  zip_close(z);
  Bytes out;
  if (zip_source_open(target) == 0) {  // an archive without entries leaves no bytes at all
    zip_source_seek(target, 0, SEEK_END);
    out.resize(static_cast<size_t>(std::max<zip_int64_t>(zip_source_tell(target), 0)));
    zip_source_seek(target, 0, SEEK_SET);
    zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

// Replaces the uncompressed size every central directory header records for `name`.
inline void patch_declared_size(Bytes& zip, const std::string& name, uint32_t size) {
  for (size_t i = 0; i + 46 + name.size() <= zip.size(); ++i) {
    if (zip[i] != 'P' || zip[i + 1] != 'K' || zip[i + 2] != 1 || zip[i + 3] != 2) continue;
    const size_t name_len = zip[i + 28] | (zip[i + 29] << 8);
    if (name_len != name.size() || std::memcmp(&zip[i + 46], name.data(), name_len) != 0) continue;
    for (int b = 0; b < 4; ++b) zip[i + 24 + b] = static_cast<uint8_t>(size >> (8 * b));
  }
}

// A PNG of w×h pixels, all of one RGBA colour.
inline std::string png(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  core::image::Rgba8Image image{w, h, {}};
  for (uint32_t i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  Bytes bytes = *image::encode_png_rgba8(image);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quarrend::io::test_zip

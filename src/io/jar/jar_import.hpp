// Importing the blocks of a client or mod jar into a block source's folder: per block, one
// appearance record in its namespace's record file, its element shape in the namespace's shapes
// file, and the PNG textures the records name with their mean colours. The block ids and the
// path-level entry points (`jar::extract_block_ids`, `jar::import_jar_blocks`) are declared with
// the block-source stack; this is the import proper over an open archive.
//
// Textures are stored flat per namespace under their file name ("block/foo" and "item/foo" are
// both "foo"), each entry read once per import. While the blocks are resolved, each texture they
// name is written and decoded on the thread pool; the records, which take the textures' mean
// colours, are written last, once every texture they name is on storage. A texture name that
// storage refuses (one that would leave the source folder) counts as no texture.
//
// Runs on the import's worker thread (its texture work on the thread pool); each call stands alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/block_model/block_entry.hpp"
#include "core/image/image.hpp"
#include "io/jar/archive.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io::jar {

using Lab = std::array<double, 3>;

// The block ids of an open archive (see `jar::extract_block_ids`): an entry that cannot be
// opened is the archive's error.
[[nodiscard]] Result<std::vector<std::string>> extract_block_ids(const Archive& archive);

// The import over an open archive: the number of texture files stored. Sets the progress total
// to the number of ids and raises done per block whose record is kept. Never fails once here.
uint64_t import_jar_blocks_archive(const Archive& archive, const std::string& source_id,
                                   const std::vector<std::string>& block_ids, Progress* progress);

// The mean sRGB of the pixels with alpha 128 or more (integer division), in CIELAB; none when
// there are none.
std::optional<Lab> avg_color_rgba(const core::image::Rgba8Image& image);

}  // namespace quarrend::io::jar

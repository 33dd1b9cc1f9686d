// The project meta record (`Meta`): everything of a project that is not per cell — name and size,
// height range and sea level, every layer definition list with its display order, the placed
// objects and their schematic entries, spawn, the nine stand points, seed, node graph, both path
// sets and the export switches. It is stored in the meta slot of a project file as compact JSON
// (the 30 keys in declaration order) compressed as one zstd frame.
//
// The stored record differs from the project in two ways: every schematic entry is written with an
// empty `source_path`, and no loaded block volume is part of it (those travel as object blobs).
//
// A float that holds no number (NaN, an infinity) is written as null, which reads back as NaN, so
// such a value never makes a meta that cannot be read again.
//
// `build_meta_blob` only reads the project and may run on the save thread while the interface
// keeps the project; `decode_meta` and the migration work on their caller's data only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/json_value.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "io/project_file/meta_record.hpp"

namespace quarrend::io {

// The longest meta text, written or read: a save refuses a longer one rather than write a file
// that cannot be opened, and a load stops decompressing there.
inline constexpr uint64_t kMaxMetaBytes = uint64_t{64} << 20;

// The meta of a project as stored: every stored definition copied, schematic entries without
// source path and block volume.
Meta meta_of(const core::TerrainProject& project);

// The compressed meta slot of a project: compact JSON in one zstd frame at level 3. A text longer
// than kMaxMetaBytes and a compressor failure are errors; the project is never changed.
// What the editor holds in place of the project's own copies, stored instead of them when given:
// the editor's node graph and path sets can be saved while a job shares the project and the
// project cannot take them in place. A graph pointer alone converts, as callers pass it.
struct MetaOverrides {
  const core::NodeGraph* graph = nullptr;
  const core::PathSet* river_paths = nullptr;
  const core::PathSet* curve_paths = nullptr;
  MetaOverrides() = default;
  MetaOverrides(const core::NodeGraph* g) : graph(g) {}  // NOLINT(google-explicit-constructor)
};

[[nodiscard]] Result<Bytes> build_meta_blob(const core::TerrainProject& project, MetaOverrides overrides = {});

// The meta of decompressed slot bytes written by a file of format `version`. JSON text is read as
// the current record (after the ground-cover migration for versions 0 and 1); a JSON text that is
// not a valid meta fails with the record reader's error. Bytes that are not JSON are the legacy
// fixed-width record chain (legacy_meta.hpp); when its meta record cannot be read either, the
// meta fails with "meta illisible (json: <parser message>) (fixed-width: <reader message>)". A
// legacy graph or export steps present but unreadable are left out, and a line saying so is
// appended to `warnings` when given.
[[nodiscard]] Result<Meta> decode_meta(ByteSpan bytes, uint32_t version, std::vector<std::string>* warnings = nullptr);

// Moves the air share of each ground cover's blocks into its `placement`, for metas written before
// covers had a placement: in every object of the top-level "ground_covers" array whose "blocks" is
// a non-empty array, when the weights of the non-air entries sum to more than 0 and less than all
// weights, the air entries are removed and "placement" becomes kept ÷ total. Entries without a
// numeric "weight" weigh 0; an entry is air when its "block" text names air. Anything of another
// shape is left alone. Never fails.
void migrate_cover_air_to_placement(core::json::Value& meta);

}  // namespace quarrend::io

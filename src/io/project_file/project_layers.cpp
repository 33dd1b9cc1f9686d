#include "io/project_file/project_layers.hpp"

#include <string>
#include <utility>

#include "core/codec/fixed.hpp"
#include "core/codec/zstd.hpp"
#include "core/layers/palette_names.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/object_blob.hpp"
#include "io/project_file/project_load.hpp"

namespace quarrend::io {
namespace {

namespace fixed = core::fixed;

Result<SlotEntry> slot_entry_at(const core::File& file, uint64_t offset) {
  QRN_TRY(Bytes bytes, file.read_at(offset, kSlotEntrySize));
  fixed::Reader r = fixed::Reader::slice(bytes);
  SlotEntry e;
  QRN_TRY(e.offset, r.u64());
  QRN_TRY(e.capacity, r.u32());
  QRN_TRY(e.len, r.u32());
  return e;
}

Result<uint64_t> u64_at(const core::File& file, uint64_t offset) {
  QRN_TRY(Bytes bytes, file.read_at(offset, 8));
  fixed::Reader r = fixed::Reader::slice(bytes);
  return r.u64();
}

// The meta entry and the object entries of the index; the region table between them is skipped
// unread, whatever its length, since no region is read here.
struct MetaAndObjects {
  SlotEntry meta;
  std::vector<SlotEntry> objects;
};

Result<MetaAndObjects> read_index_parts(const core::File& file, uint64_t at) {
  QRN_TRY(uint64_t size, file.size());
  auto truncated = [] { return Error::invalid_data("unexpected end of file"); };
  if (at > size || size - at < kSlotEntrySize + 8) return truncated();
  MetaAndObjects out;
  QRN_TRY(out.meta, slot_entry_at(file, at));
  QRN_TRY(uint64_t regions, u64_at(file, at + kSlotEntrySize));
  const uint64_t after_meta = at + kSlotEntrySize + 8;
  if (regions > (size - after_meta) / kSlotEntrySize) return truncated();
  const uint64_t objects_at = after_meta + regions * kSlotEntrySize;
  if (size - objects_at < 8) return truncated();
  QRN_TRY(uint64_t objects, u64_at(file, objects_at));
  if (objects > (size - objects_at - 8) / kSlotEntrySize) return truncated();
  QRN_TRY(Bytes table, file.read_at(objects_at + 8, static_cast<size_t>(objects * kSlotEntrySize)));
  fixed::Reader r = fixed::Reader::slice(table);
  out.objects.reserve(static_cast<size_t>(objects));
  for (uint64_t i = 0; i < objects; ++i) {
    SlotEntry e;
    QRN_TRY(e.offset, r.u64());
    QRN_TRY(e.capacity, r.u32());
    QRN_TRY(e.len, r.u32());
    out.objects.push_back(e);
  }
  return out;
}

// Entry j of the object layers (across layers, in order) takes object slot j when there is one;
// every entry loses its source path. Placed schematics' slots, which follow, are never read.
Status attach_schematics(const core::File& file, std::vector<core::ObjectLayer>& layers,
                         const std::vector<SlotEntry>& objects) {
  uint64_t j = 0;
  for (core::ObjectLayer& layer : layers) {
    for (core::SchematicEntry& entry : layer.schematics) {
      if (j < objects.size() && objects[j].len != 0) {
        const SlotEntry& slot = objects[j];
        auto where = [&] { return "object slot " + std::to_string(j); };
        QRN_TRY(Bytes bytes, read_slot(file, slot.offset, slot.len).with_context(where));
        QRN_TRY(core::Schematic schematic, decompress_object(bytes).with_context(where));
        entry.schematic = std::make_shared<const core::Schematic>(std::move(schematic));
      }
      entry.source_path.clear();
      ++j;
    }
  }
  return ok();
}

}  // namespace

Result<ProjectLayers> load_project_layers_reader(const core::File& file) {
  QRN_TRY(ProjectHeader header, read_header(file));
  QRN_TRY(MetaAndObjects index, read_index_parts(file, header.index_offset).with_context([&] {
    return "reading the index at offset " + std::to_string(header.index_offset);
  }));
  QRN_TRY(Meta meta, read_meta_slot(file, index.meta, header.version).context("meta"));
  QRN_CHECK(attach_schematics(file, meta.object_layers, index.objects));

  const core::PaletteNames names{.materials = meta.materials,
                                 .biomes = meta.biome_defs,
                                 .ground_covers = meta.ground_covers,
                                 .object_layers = meta.object_layers,
                                 .resource_layers = meta.resource_layers,
                                 .feature_layers = meta.feature_layers};
  ProjectLayers out;
  out.combined_layers.reserve(meta.combined_layers.size());
  for (const core::CombinedLayer& layer : meta.combined_layers) {
    out.combined_layers.emplace_back(layer, names.to_named_list(layer.components));
  }
  out.materials = std::move(meta.materials);
  out.ground_covers = std::move(meta.ground_covers);
  out.biome_defs = std::move(meta.biome_defs);
  out.object_layers = std::move(meta.object_layers);
  out.resource_layers = std::move(meta.resource_layers);
  out.feature_layers = std::move(meta.feature_layers);
  return out;
}

Result<ProjectLayers> load_project_layers(const std::filesystem::path& path) {
  QRN_TRY(core::File file, core::File::open_regular(path));
  return load_project_layers_reader(file);
}

}  // namespace quarrend::io

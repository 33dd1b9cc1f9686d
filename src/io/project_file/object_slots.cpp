/*
 * Counts a project's schematic entries and fills them from the file's object slots. Both walk the
 * entries with for_each_object_entry, so the count and the slot numbers agree.
 */
#include "io/project_file/object_slots.hpp"

#include <memory>
#include <optional>
#include <string>

#include "io/project_file/object_blob.hpp"

namespace quarrend::io {

uint64_t object_entry_count(const core::TerrainProject& project) {
  uint64_t n = 0;
  for_each_object_entry(project, [&n](uint64_t, const core::SchematicEntry&) { ++n; });
  return n;
}

Status read_objects(const core::File& file, core::TerrainProject& project, std::span<const SlotEntry> objects,
                    Progress* progress) {
  // The walk cannot be stopped from its callback, so the first error is kept here and the
  // remaining calls return at once, without reading or counting progress.
  std::optional<Error> failed;
  for_each_object_entry(project, [&](uint64_t i, core::SchematicEntry& entry) {
    if (failed) return;
    if (i < objects.size() && objects[i].len != 0) {
      // The inner lambda gives QRN_TRY a Result to return through; the callback itself returns
      // nothing.
      auto read = [&]() -> Result<core::Schematic> {
        QRN_TRY(Bytes bytes, read_slot(file, objects[i].offset, objects[i].len));
        return decompress_object(bytes);
      };
      Result<core::Schematic> schematic = read();
      if (!schematic) {
        failed = std::move(schematic).error().context("object slot " + std::to_string(i) + " (" + entry.name + ")");
        return;
      }
      entry.schematic = std::make_shared<const core::Schematic>(std::move(schematic).value());
    }
    if (progress) progress->step();
  });
  if (failed) return std::move(*failed);
  return ok();
}

}  // namespace quarrend::io

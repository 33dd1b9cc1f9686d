// WorldPainter worlds (".world") read into a new project: the file read and unpacked, its object
// stream parsed and walked (walk.hpp), and the walked world converted (convert.hpp). The records
// it is told and hands back are in import_types.hpp.
//
// `import_world` runs on a worker thread; the progress is read by the interface meanwhile.
#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "io/import/worldpainter/import_types.hpp"

namespace quarrend::io::worldpainter {

struct ConvertSettings;

// Reads, unpacks, parses, walks and converts one single-file world. Stage 0 counts the file's
// bytes, stage 1 the walk, stage 2 the tiles converted. Every failure is an error and no project
// comes out of it.
[[nodiscard]] Result<WpImportResult> import_world(const std::filesystem::path& path, const WpImportOptions& options,
                                                  ProgressInner& progress);
// The same with the conversion's settings (memory limits, library writer) given.
[[nodiscard]] Result<WpImportResult> import_world_with(const std::filesystem::path& path, const WpImportOptions& options,
                                                       ProgressInner& progress, const ConvertSettings& settings);

}  // namespace quarrend::io::worldpainter

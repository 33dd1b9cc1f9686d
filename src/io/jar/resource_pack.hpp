// Importing a resource pack's block textures into a block source's folder, and the pack's display
// name. The path-level entry points (`resource_pack::zip_pack_name`, `import_pack_zip`) are
// declared with the block-source stack; this is the copy over an open archive.
//
// Selected are the entries named exactly assets/<namespace>/textures/block/<file>.png (lower-case
// ".png", no deeper folder); each is copied unchanged to textures/<namespace>/<name>.png of the
// source, where storage refuses names that would leave the folder. The copies are written side by
// side as a block_sources::TextureBatch writes them: those counted are whole on storage when the
// import returns. Runs on the import's worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "io/jar/archive.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io::resource_pack {

inline constexpr std::string_view kNoTextures = "no block textures found (assets/*/textures/block/*.png)";

// The number of textures written (at least 1), or the first entry that cannot be read, or
// kNoTextures.
[[nodiscard]] Result<uint64_t> import_pack_archive(const jar::Archive& archive, const std::string& source_id,
                                                   Progress* progress);

// The display name in a pack.mcmeta document: "pack" then "description" as a string, the "text"
// of an object, or the "text" members of an array's objects joined; trimmed; none when empty.
std::optional<std::string> pack_name_of(std::string_view mcmeta);

}  // namespace quarrend::io::resource_pack

// Whether a container file's slots can be rewritten in place: the check the incremental save makes
// before it trusts a kept layout, and the full save makes on what it just wrote.
#pragma once

#include <cstdint>

#include "io/project_file/container.hpp"

namespace quarrend::io {

// Whether every reserved slot (meta, regions, objects, preview) holds its payload (len ≤ capacity),
// lies after the header, ends inside a file of `file_size` bytes and shares no byte with another
// slot or with the index (`index_len` bytes at `index_offset`). A damaged capacity that reaches
// into a neighbour loads (readers use `len`), but a rewrite in place would overwrite that neighbour.
bool slot_layout_sound(const FileIndex& index, SlotEntry preview, uint64_t index_offset, uint64_t index_len,
                       uint64_t file_size);

}  // namespace quarrend::io

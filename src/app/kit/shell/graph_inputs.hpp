// What the node graph's runtime inputs are filled from besides the selection and the constraint
// sets: the pictures of ImageInput nodes, decoded once per file state and kept by path for the
// whole run, and the block colour table, built once.
// UI thread only; the decoded pictures are shared read-only with graph copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/nodes/node_graph.hpp"

namespace quarrend::app {

// A picture file as last seen: its fingerprint (all bits set before the first look) and the
// decoded picture, none when the file could not be read or decoded.
struct NodeImageEntry {
  uint64_t fingerprint = ~uint64_t{0};
  core::SharedRgbImage image;
};
// By path text; entries are never removed.
using NodeImageCache = std::unordered_map<std::string, NodeImageEntry>;

// A hash of the file's size and modification time (seconds and nanoseconds), never 0; 0 when the
// file's status cannot be read.
uint64_t image_file_fingerprint(const std::filesystem::path& path);

// The pictures of the graph's ImageInput nodes by path, each decoded only when its file's
// fingerprint changed since the last call; none when no such node names a path. A "web:" path is
// never read from disk: it has a picture only when the cache already holds one under it. A file
// that cannot be read or decoded has no picture (and is retried only once it changes).
core::ImagesSlot images_for_nodes(const core::NodeGraph& graph, NodeImageCache& cache);

// Whether some node of the graph is of that kind.
bool graph_has_kind(const core::NodeGraph& graph, core::NodeKindIndex kind);

}  // namespace quarrend::app

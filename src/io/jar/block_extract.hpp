// How one block of a client or mod jar is resolved from its blockstate and model documents into
// what its appearance record is made of: the main texture, the top texture with its tint, the
// first model's parent, whether it fills its cell, and its element shape with the shape key.
//
// Resource references ("minecraft:block/stone", "block/stone") are a namespace, ":" and a path;
// without ":" the namespace is "minecraft", never the block's own. Entries read:
//   assets/<namespace>/blockstates/<name>.json   the blockstate of a block
//   assets/<namespace>/models/<path>.json        one model of a parent chain
// Blockstate and model documents are read strictly: a key of the document given twice, a value of
// the wrong type or text after the document makes the document unreadable; its maps (variants,
// texture variables) keep the later of a repeated key.
//
// Nothing here fails outward or writes: what cannot be read leaves its finding absent. Read only
// on the archive; one thread per archive. An import resolves its blocks through one
// `ModelCache`, so a model shared by many blocks (and the parents of its chain) is read, parsed
// and walked once per import rather than once per block.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_model/shape.hpp"
#include "core/codec/json_value.hpp"
#include "io/jar/archive.hpp"

namespace quarrend::io::block_extract {

using core::block_model::Element;

// A blockstate document. Absent and null members are both none.
struct BlockstateJson {
  std::optional<core::json::Object> variants;  // variant key to a model object or an array of them
  std::optional<core::json::Array> multipart;  // parts, each with "apply"
};
// A model document.
struct ModelJson {
  std::optional<std::string> parent;
  std::map<std::string, std::string> textures;  // string-valued variables only
  std::optional<core::json::Value> elements;    // any value; only an array gives elements
};

// None when the document is unreadable (see above); also read in the array form of the members.
std::optional<BlockstateJson> read_blockstate(std::string_view text);
std::optional<ModelJson> read_model(std::string_view text);

// The distinct model references a blockstate names, in the order first met: variants in byte
// order of their keys, then the parts; of an array only its first model object counts.
std::vector<std::string> model_list(const BlockstateJson& blockstate);

// Splits a resource reference into namespace and path ("minecraft" without ":").
std::pair<std::string_view, std::string_view> split_reference(std::string_view reference);

// The result of following one model's parent chain.
struct Walk {
  std::optional<std::string> first_parent;    // the first model's "parent", as written
  std::optional<std::vector<Element>> elements;  // the nearest model's elements, if any has them
  std::optional<std::string> missing;         // the reference that is not in the archive
  std::map<std::string, std::string> textures;   // variables of the chain; nearer models win
};

// At most this many models of a chain are read.
inline constexpr int kMaxChainModels = 16;
// At most this many "#" lookups resolve one texture reference.
inline constexpr int kMaxTextureDepth = 6;

Walk walk_model(const jar::Archive& archive, std::string_view model_reference);

// The reference with its "#variable" lookups resolved; none when a variable is missing or more
// than five lookups are needed. Callers pass depth 0.
std::optional<std::string> deref_texture(const std::map<std::string, std::string>& variables,
                                         std::string_view reference, int depth);
// The main texture of a variable map: "particle" when it resolves, else the first variable in
// byte order that resolves.
std::optional<std::string> pick_texture(const std::map<std::string, std::string>& variables);
// The elements of a model's "elements" array; values that are no element are dropped.
std::vector<Element> parse_elements(const core::json::Array& values);
// The shape key: the first 8 bytes of a SHA-256 digest in lowercase hexadecimal.
std::string shape_key(const std::array<uint8_t, 32>& digest);
// SHA-256 of the compact text of an element list, as a shape key.
std::string shape_key_of(const std::vector<Element>& elements);

// Whether the element fills the cell: no rotation, from 0 and to 16 on every axis (within 0.01)
// and all six faces.
bool is_cube_element(const Element& element);
// Whether a model that the archive does not hold is known to be a full cube by its name.
bool is_cube_model_name(std::string_view reference);

struct ShapeInfo {
  std::string key;
  std::vector<Element> elements;
  std::map<std::string, std::string> tex;  // face texture as written -> resolved reference
};

struct BlockFindings {
  std::optional<std::string> texture;
  std::optional<std::string> parent;
  std::optional<std::string> top;
  bool top_tinted = false;
  std::optional<bool> full_cube;  // absent only when the block has no model
  std::optional<ShapeInfo> shape;
};

// The models, chains and first-model findings of one import over one archive, each made at most
// once; the archive must outlive the cache. Single threaded, like the archive.
class ModelCache {
 public:
  explicit ModelCache(const jar::Archive& archive) : archive_(archive) {}

  // walk_model's result for the reference, walked on first use.
  const Walk& walk(const std::string& model_reference);
  // What a block whose first model is this reference takes from it (all but the later models'
  // lent texture).
  const BlockFindings& first_model_findings(const std::string& model_reference);
  // The cache's own copy of a reference whose first-model findings were made; none before.
  const std::string* first_model_key(const std::string& model_reference) const;
  const jar::Archive& archive() const { return archive_; }

 private:
  struct Model {
    bool present = false;            // the archive holds the entry
    std::optional<ModelJson> json;   // none when the document is unreadable
  };
  const Model& model(const std::string& entry);

  const jar::Archive& archive_;
  std::map<std::string, Model, std::less<>> models_;  // by entry name
  std::map<std::string, Walk, std::less<>> walks_;
  std::map<std::string, BlockFindings, std::less<>> firsts_;
};

// What resolving a block gives, without a copy of what its first model shares with every block
// that starts with it: the first model's findings, and the texture a later model lends when the
// first has none. `resolve_block` is these findings with the lent texture in place.
struct SharedFindings {
  const BlockFindings* first = nullptr;      // none when the block has no model
  const std::string* first_model = nullptr;  // the reference the findings are cached under
  std::optional<std::string> lent_texture;
};
SharedFindings resolve_block_shared(ModelCache& cache, std::string_view ns, std::string_view name);

BlockFindings resolve_block(ModelCache& cache, std::string_view ns, std::string_view name);
// The same through a cache of its own: for resolving a single block.
BlockFindings resolve_block(const jar::Archive& archive, std::string_view ns, std::string_view name);

}  // namespace quarrend::io::block_extract

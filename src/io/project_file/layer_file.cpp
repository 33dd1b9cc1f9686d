#include "io/project_file/layer_file.hpp"

#include <cstring>
#include <memory>
#include <type_traits>

#include "core/codec/json_parser.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/codec/zstd.hpp"
#include "core/schematic/schematic.hpp"
#include "io/project_file/legacy_layers.hpp"

namespace quarrend::io {

namespace fixed = core::fixed;
namespace rec = core::rec;

// ---- Header ----

std::string layer_header_text(const LayerHeader& header) { return rec::to_json_text(header); }

Result<LayerHeader> parse_layer_header(std::string_view text) {
  core::json::ParseOptions options;
  options.duplicates = core::json::Duplicates::Refuse;
  return rec::from_json_text<LayerHeader>(text, options);
}

// ---- Payload record ----

namespace {

template <class S>
void encode_payload(S& s, const LayerPayload& p) {
  s.variant_index(static_cast<uint32_t>(p.kind.index()));
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, LayerPayload::Object>) {
          rec::encode(s, a.layer);
          encode_optional_blobs(s, a.blobs);
        } else if constexpr (std::is_same_v<A, LayerPayload::Combined>) {
          rec::encode(s, a.layer);
          rec::encode(s, a.refs);
        } else if constexpr (std::is_same_v<A, LayerPayload::CombinedFull>) {
          rec::encode(s, a.layer);
          rec::encode(s, a.refs);
          s.count(a.deps.size());
          for (const LayerPayload& dep : a.deps) encode_payload(s, dep);
        } else {
          rec::encode(s, a);
        }
      },
      p.kind);
}

template <class T>
Result<LayerPayload> decode_plain(fixed::Reader& r) {
  QRN_TRY(T def, rec::decode<T>(r));
  return LayerPayload{std::move(def)};
}

Result<LayerPayload> decode_at(fixed::Reader& r, uint32_t version, uint32_t depth);

Result<LayerPayload> decode_object(fixed::Reader& r, uint32_t version) {
  LayerPayload::Object out;
  if (version < 3) {
    QRN_TRY(ObjectLayerV2 old, rec::decode<ObjectLayerV2>(r));
    out.layer = object_layer_from(std::move(old));
  } else {
    QRN_TRY(out.layer, rec::decode<core::ObjectLayer>(r));
  }
  QRN_TRY(out.blobs, decode_optional_blobs(r));
  return LayerPayload{std::move(out)};
}

Result<LayerPayload> decode_combined(fixed::Reader& r, uint32_t version, uint32_t depth, bool full) {
  QRN_TRY(core::CombinedLayer layer, rec::decode<core::CombinedLayer>(r));
  QRN_TRY(std::vector<core::NamedLayerRef> refs, rec::decode<std::vector<core::NamedLayerRef>>(r));
  if (!full) return LayerPayload{LayerPayload::Combined{std::move(layer), std::move(refs)}};
  if (depth >= kMaxLayerNesting) {
    return Error::invalid_data("layer payload nests deeper than " + std::to_string(kMaxLayerNesting) + " levels");
  }
  QRN_TRY(std::vector<LayerPayload> deps,
          fixed::read_list<LayerPayload>(r, [&](fixed::Reader& rr) { return decode_at(rr, version, depth + 1); }));
  return LayerPayload{LayerPayload::CombinedFull{std::move(layer), std::move(refs), std::move(deps)}};
}

Result<LayerPayload> decode_at(fixed::Reader& r, uint32_t version, uint32_t depth) {
  QRN_TRY(uint32_t index, r.variant_index(std::variant_size_v<LayerPayload::Kind>));
  switch (index) {
    case 0: return decode_plain<core::Material>(r);
    case 1: return decode_plain<core::GroundCover>(r);
    case 2: return decode_plain<core::BiomeDef>(r);
    case 3: return decode_object(r, version);
    case 4: return decode_plain<core::ResourceLayer>(r);
    case 5: return decode_plain<core::FeatureLayer>(r);
    case 6: return decode_combined(r, version, depth, false);
    default: return decode_combined(r, version, depth, true);
  }
}

// Levels of deps below this layer (0 for a layer that has none).
uint32_t nesting_of(const core::ExportedLayer& layer) {
  const auto* combined = std::get_if<core::ExportedLayer::Combined>(&layer.kind);
  if (!combined) return 0;
  uint32_t deepest = 0;
  for (const core::ExportedLayer& dep : combined->deps) {
    deepest = std::max(deepest, 1 + nesting_of(dep));
    if (deepest > kMaxLayerNesting) break;
  }
  return deepest;
}

Status check_blobs(const LayerPayload& p) {
  if (const auto* object = std::get_if<LayerPayload::Object>(&p.kind)) {
    for (size_t i = 0; i < object->blobs.size(); ++i) {
      if (!object->blobs[i]) continue;
      QRN_CHECK(check_object_blob(*object->blobs[i]).with_context([&] {
        return "schematic entry " + std::to_string(i) + " of " + object->layer.name;
      }));
    }
  }
  if (const auto* combined = std::get_if<LayerPayload::CombinedFull>(&p.kind)) {
    for (const LayerPayload& dep : combined->deps) QRN_CHECK(check_blobs(dep));
  }
  return ok();
}

}  // namespace

uint64_t layer_payload_size(const LayerPayload& payload) {
  fixed::Sizer s;
  encode_payload(s, payload);
  return s.size();
}

Bytes encode_layer_payload(const LayerPayload& payload) {
  return fixed::encode_exact([&](auto& sink) { encode_payload(sink, payload); });
}

// ---- Mappings ----

namespace {

template <class List>
std::optional<std::string> first_block(const List& blocks) {
  if (blocks.empty()) return std::nullopt;
  return blocks.front().block;
}

}  // namespace

LayerHeader header_for(const core::ExportedLayer& layer) {
  return std::visit(
      [](const auto& def) -> LayerHeader {
        using D = std::decay_t<decltype(def)>;
        if constexpr (std::is_same_v<D, core::Material>) {
          return {LayerTag::Material, def.name, def.color, first_block(def.blocks), def.blocks.size()};
        } else if constexpr (std::is_same_v<D, core::GroundCover>) {
          return {LayerTag::GroundCover, def.name, def.color, first_block(def.blocks), def.blocks.size()};
        } else if constexpr (std::is_same_v<D, core::BiomeDef>) {
          return {LayerTag::Biome, def.name, def.color, std::nullopt, 0};
        } else if constexpr (std::is_same_v<D, core::ObjectLayer>) {
          return {LayerTag::Object, def.name, def.color, std::nullopt, def.schematics.size()};
        } else if constexpr (std::is_same_v<D, core::ResourceLayer>) {
          return {LayerTag::Resource, def.name, def.color, first_block(def.blocks), def.blocks.size()};
        } else if constexpr (std::is_same_v<D, core::FeatureLayer>) {
          return {LayerTag::Feature, def.name, def.color, std::nullopt, def.batches.size()};
        } else {
          return {LayerTag::Combined, def.layer.name, def.layer.color, std::nullopt, def.layer.components.size()};
        }
      },
      layer.kind);
}

LayerPayload payload_for(const core::ExportedLayer& layer) {
  return std::visit(
      [](const auto& def) -> LayerPayload {
        using D = std::decay_t<decltype(def)>;
        if constexpr (std::is_same_v<D, core::ObjectLayer>) {
          LayerPayload::Object out{def, {}};
          out.blobs.reserve(def.schematics.size());
          for (core::SchematicEntry& entry : out.layer.schematics) {
            if (entry.schematic) {
              out.blobs.emplace_back(blob_from_schematic(*entry.schematic));
            } else {
              out.blobs.emplace_back();
            }
            // A layer file carries no source path: the block data travels in the blobs alone.
            entry.source_path.clear();
            entry.schematic.reset();
          }
          return LayerPayload{std::move(out)};
        } else if constexpr (std::is_same_v<D, core::ExportedLayer::Combined>) {
          LayerPayload::CombinedFull out{def.layer, def.refs, {}};
          out.deps.reserve(def.deps.size());
          for (const core::ExportedLayer& dep : def.deps) out.deps.push_back(payload_for(dep));
          return LayerPayload{std::move(out)};
        } else {
          return LayerPayload{def};
        }
      },
      layer.kind);
}

Result<LayerPayload> decode_payload(ByteSpan bytes, uint32_t version) {
  fixed::Reader r = fixed::Reader::slice(bytes);
  return decode_at(r, version, 0);
}

core::ExportedLayer exported_from(LayerPayload&& payload) {
  return std::visit(
      [](auto&& a) -> core::ExportedLayer {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, LayerPayload::Object>) {
          // Entries and blobs pair up from the first; extra blobs are dropped, extra entries stay
          // without a schematic.
          const size_t pairs = std::min(a.layer.schematics.size(), a.blobs.size());
          for (size_t i = 0; i < pairs; ++i) {
            if (!a.blobs[i]) continue;
            a.layer.schematics[i].schematic =
                std::make_shared<const core::Schematic>(schematic_from_blob(std::move(*a.blobs[i])));
          }
          return core::ExportedLayer{std::move(a.layer)};
        } else if constexpr (std::is_same_v<A, LayerPayload::Combined>) {
          return core::ExportedLayer{core::ExportedLayer::Combined{std::move(a.layer), std::move(a.refs), {}}};
        } else if constexpr (std::is_same_v<A, LayerPayload::CombinedFull>) {
          core::ExportedLayer::Combined out{std::move(a.layer), std::move(a.refs), {}};
          out.deps.reserve(a.deps.size());
          for (LayerPayload& dep : a.deps) out.deps.push_back(exported_from(std::move(dep)));
          return core::ExportedLayer{std::move(out)};
        } else {
          return core::ExportedLayer{std::move(a)};
        }
      },
      std::move(payload.kind));
}

// ---- File image and file operations ----

namespace {

void put_u32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get_u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

Result<uint32_t> read_u32(core::File& file) {
  uint8_t b[4];
  QRN_CHECK(file.read_exact(b, 4));
  return get_u32(b);
}

// The layer of the payload bytes from the file's position to its end.
Result<core::ExportedLayer> read_payload(core::File& file, uint32_t version) {
  QRN_TRY(uint64_t position, file.tell());
  QRN_TRY(uint64_t size, file.size());
  const uint64_t rest = size > position ? size - position : 0;
  if (rest > kMaxLayerPayloadBytes) {
    return Error::invalid_data("layer payload of " + std::to_string(rest) + " bytes is larger than the " +
                               std::to_string(kMaxLayerPayloadBytes) + " a layer file holds");
  }
  QRN_TRY(Bytes compressed, file.read_at(position, static_cast<size_t>(rest)));
  QRN_TRY(Bytes raw, core::zstd::decompress(compressed, static_cast<size_t>(kMaxLayerPayloadBytes)));
  QRN_TRY(LayerPayload payload, decode_payload(raw, version));
  return exported_from(std::move(payload));
}

}  // namespace

Result<Bytes> save_layer_to_bytes(const core::ExportedLayer& layer) {
  if (nesting_of(layer) > kMaxLayerNesting) {
    return Error(ErrorKind::Unsupported, "layer " + layer.name() + " nests its dependencies deeper than " +
                                             std::to_string(kMaxLayerNesting) + " levels");
  }
  const std::string header = layer_header_text(header_for(layer));
  const LayerPayload payload = payload_for(layer);
  QRN_CHECK(check_blobs(payload));
  QRN_TRY(Bytes compressed, core::zstd::compress(encode_layer_payload(payload)));
  Bytes out;
  out.reserve(16 + header.size() + compressed.size());
  out.insert(out.end(), kLayerMagic.begin(), kLayerMagic.end());
  put_u32(out, kLayerVersion);
  put_u32(out, static_cast<uint32_t>(header.size()));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

Status save_layer(const std::filesystem::path& path, const core::ExportedLayer& layer) {
  QRN_TRY(Bytes image, save_layer_to_bytes(layer));
  return core::write_file_atomic(path, image).context("creating " + path.string());
}

Result<LayerPrefix> read_layer_prefix(core::File& file) {
  uint8_t magic[8];
  QRN_CHECK(file.read_exact(magic, sizeof magic));
  if (std::memcmp(magic, kLayerMagic.data(), sizeof magic) != 0) {
    return Error::invalid_data("not a Quarrend layer file");
  }
  QRN_TRY(uint32_t version, read_u32(file));
  if (version == 1) return LayerPrefix{1, std::nullopt};
  if (version != 2 && version != 3) {
    return Error(ErrorKind::Unsupported, "unsupported layer version " + std::to_string(version) +
                                             " (this build reads up to V" + std::to_string(kLayerVersion) + ")");
  }
  QRN_TRY(uint32_t length, read_u32(file));
  if (length > kMaxLayerHeaderBytes) {
    return Error::invalid_data("layer header too large (" + std::to_string(length) + " bytes)");
  }
  std::string text(length, '\0');
  QRN_CHECK(file.read_exact(reinterpret_cast<uint8_t*>(text.data()), length));
  QRN_TRY(LayerHeader header, parse_layer_header(text));
  return LayerPrefix{version, std::move(header)};
}

Result<core::ExportedLayer> load_layer(const std::filesystem::path& path) {
  QRN_TRY(core::File file, core::File::open_regular(path));
  QRN_TRY(LayerPrefix prefix, read_layer_prefix(file));
  return read_payload(file, prefix.version);
}

Result<LayerHeader> read_layer_header(const std::filesystem::path& path) {
  QRN_TRY(core::File file, core::File::open_regular(path));
  QRN_TRY(LayerPrefix prefix, read_layer_prefix(file));
  if (prefix.header) return std::move(*prefix.header);
  QRN_TRY(core::ExportedLayer layer, read_payload(file, prefix.version));
  return header_for(layer);
}

}  // namespace quarrend::io

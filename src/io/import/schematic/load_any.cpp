#include "io/import/schematic/load_any.hpp"

#include <array>

#include "core/text/quote.hpp"
#include "core/text/utf8.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/litematica.hpp"
#include "io/import/schematic/sponge.hpp"

namespace quarrend::io::schems {

// Each format's reader and writer, which its instance of the format class calls.
struct AxiomCodec {
  static constexpr std::array<std::string_view, 1> kExtensions = {"bp"};
  static Result<core::Schematic> load(const std::filesystem::path& path) { return load_blueprint(path); }
  static Result<core::Schematic> load_bytes(ByteSpan bytes) { return load_blueprint_bytes(bytes); }
  static Status save(const core::Schematic& schematic, const std::filesystem::path& path) {
    return save_blueprint_with_thumbnail(schematic, path, std::nullopt);
  }
};

struct SchemCodec {
  static constexpr std::array<std::string_view, 1> kExtensions = {"schem"};
  static Result<core::Schematic> load(const std::filesystem::path& path) { return load_schematic(path); }
  static Result<core::Schematic> load_bytes(ByteSpan bytes) {
    return load_schematic_bytes(Bytes(bytes.begin(), bytes.end()));
  }
  static Status save(const core::Schematic& schematic, const std::filesystem::path& path) {
    return save_schematic(schematic, path);
  }
};

struct LitematicaCodec {
  static constexpr std::array<std::string_view, 1> kExtensions = {"litematic"};
  static Result<core::Schematic> load(const std::filesystem::path& path) { return load_litematic(path); }
  static Result<core::Schematic> load_bytes(ByteSpan bytes) {
    return load_litematic_bytes(Bytes(bytes.begin(), bytes.end()));
  }
  static Status save(const core::Schematic& schematic, const std::filesystem::path& path) {
    return save_litematic(schematic, path);
  }
};

template <class Codec>
std::span<const std::string_view> CodecFormat<Codec>::extensions() const {
  return Codec::kExtensions;
}
template <class Codec>
Result<core::Schematic> CodecFormat<Codec>::load(const std::filesystem::path& path) const {
  return Codec::load(path);
}
template <class Codec>
Result<core::Schematic> CodecFormat<Codec>::load_bytes(ByteSpan bytes) const {
  return Codec::load_bytes(bytes);
}
template <class Codec>
Status CodecFormat<Codec>::save(const core::Schematic& schematic, const std::filesystem::path& path) const {
  return Codec::save(schematic, path);
}

template class CodecFormat<AxiomCodec>;
template class CodecFormat<SchemCodec>;
template class CodecFormat<LitematicaCodec>;

namespace {

const AxiomFormat kAxiom;
const SchemFormat kSponge;
const LitematicaFormat kLitematica;
const std::array<const SchematicFormat*, 3> kFormats = {&kAxiom, &kSponge, &kLitematica};

std::vector<std::string> extensions_where(bool (*keep)(const SchematicFormat&)) {
  std::vector<std::string> out;
  for (const SchematicFormat* f : kFormats) {
    if (!keep(*f)) continue;
    for (std::string_view e : f->extensions()) out.emplace_back(e);
  }
  return out;
}

}  // namespace

std::span<const SchematicFormat* const> schematic_formats() { return kFormats; }

std::optional<std::string> format_extension(const std::filesystem::path& path) {
  const std::string ext = path.filename().extension().string();
  if (ext.empty() || !utf8::is_valid(ext)) return std::nullopt;
  std::string out = ext.substr(1);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const SchematicFormat* format_for(const std::filesystem::path& path) {
  const std::optional<std::string> ext = format_extension(path);
  if (!ext) return nullptr;
  for (const SchematicFormat* f : kFormats) {
    for (std::string_view e : f->extensions()) {
      if (e == *ext) return f;
    }
  }
  return nullptr;
}

std::vector<std::string> supported_extensions() {
  return extensions_where([](const SchematicFormat&) { return true; });
}

std::vector<std::string> exportable_extensions() {
  return extensions_where([](const SchematicFormat& f) { return f.can_save(); });
}

Result<core::Schematic> load_schematic_any(const std::filesystem::path& path) {
  if (const SchematicFormat* f = format_for(path)) return f->load(path);
  return load_schematic(path);
}

Result<core::Schematic> load_schematic_any_bytes(const std::filesystem::path& name, ByteSpan bytes) {
  if (const SchematicFormat* f = format_for(name)) return f->load_bytes(bytes);
  return load_schematic_bytes(Bytes(bytes.begin(), bytes.end()));
}

Status save_schematic_any(const core::Schematic& schematic, const std::filesystem::path& path) {
  if (const SchematicFormat* f = format_for(path)) return f->save(schematic, path);
  return Error(ErrorKind::Unsupported, "extension non reconnue pour l'export schematic : " +
                                           core::debug_quoted(format_extension(path).value_or("")));
}

}  // namespace quarrend::io::schems

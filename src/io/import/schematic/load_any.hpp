// The schematic format registry: every place that reads or writes a schematic file (libraries,
// dropped files, object layers, imports, agent tools) goes through it. One fixed table of three
// formats, in this order: Axiom blueprints ("bp"), Sponge schematics ("schem"), Litematica
// ("litematic"); that order is the order of every extension list below.
//
// The format is chosen by the extension of the path's last component (the text after its last
// dot; none for a name without a dot or whose only dot leads), ASCII letters lower-cased, an
// extension that is not UTF-8 counted as none. Reading an unknown or missing extension falls back
// to the Sponge reader (gzip or plain NBT); writing one fails with
// "extension non reconnue pour l'export schematic : "<ext>"" and writes nothing. Other errors come
// from the chosen reader or writer unchanged.
//
// The formats hold no state; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::io::schems {

class SchematicFormat {
 public:
  virtual ~SchematicFormat() = default;
  // Lower case, without the dot.
  virtual std::span<const std::string_view> extensions() const = 0;
  // Reads the whole file.
  [[nodiscard]] virtual Result<core::Schematic> load(const std::filesystem::path& path) const = 0;
  [[nodiscard]] virtual Result<core::Schematic> load_bytes(ByteSpan bytes) const = 0;
  [[nodiscard]] virtual Status save(const core::Schematic& schematic, const std::filesystem::path& path) const = 0;
  virtual bool can_save() const = 0;
};

// The three formats differ only in the reader and writer they call: each is this class over a
// codec of its own, defined and instantiated beside the table.
template <class Codec>
class CodecFormat final : public SchematicFormat {
 public:
  std::span<const std::string_view> extensions() const override;
  Result<core::Schematic> load(const std::filesystem::path& path) const override;
  Result<core::Schematic> load_bytes(ByteSpan bytes) const override;
  Status save(const core::Schematic& schematic, const std::filesystem::path& path) const override;
  bool can_save() const override { return true; }
};

struct AxiomCodec;
struct SchemCodec;
struct LitematicaCodec;
// Blueprints; saved with the placeholder thumbnail. Reads the caller's bytes in place.
using AxiomFormat = CodecFormat<AxiomCodec>;
// Sponge schematics; bytes are copied into a buffer the reader owns.
using SchemFormat = CodecFormat<SchemCodec>;
// Litematica schematics; bytes are copied into a buffer the reader owns.
using LitematicaFormat = CodecFormat<LitematicaCodec>;
extern template class CodecFormat<AxiomCodec>;
extern template class CodecFormat<SchemCodec>;
extern template class CodecFormat<LitematicaCodec>;

// The table, in its order.
std::span<const SchematicFormat* const> schematic_formats();

// The lower-cased extension that chooses the format; none as described above.
std::optional<std::string> format_extension(const std::filesystem::path& path);
// The format whose extension the path has; null for none.
const SchematicFormat* format_for(const std::filesystem::path& path);

// Every format's extensions in table order: "bp", "schem", "litematic".
std::vector<std::string> supported_extensions();
// The same for the formats that can save.
std::vector<std::string> exportable_extensions();

[[nodiscard]] Result<core::Schematic> load_schematic_any(const std::filesystem::path& path);
// `name` chooses the format and need not exist.
[[nodiscard]] Result<core::Schematic> load_schematic_any_bytes(const std::filesystem::path& name, ByteSpan bytes);
[[nodiscard]] Status save_schematic_any(const core::Schematic& schematic, const std::filesystem::path& path);

}  // namespace quarrend::io::schems

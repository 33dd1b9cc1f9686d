// The texts of a WorldPainter import (wp_import_model.hpp).
#include "app/windows/worldpainter_import/wp_import_model.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/text/utf8.hpp"

namespace quarrend::app {
namespace {

namespace wp = io::worldpainter;

constexpr size_t kListedWarnings = 12;

// The reader's own texts and their English, a longer text before any it begins with.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kAgentEnglish{{
    {"ce fichier n'est pas un monde WorldPainter (en-tete gzip absent)",
     "this file is not a WorldPainter world (no gzip header)"},
    {"monde enregistre au format compartimente (ZIP) : reenregistrez-le depuis WorldPainter en fichier unique",
     "world saved in the split (ZIP) format: save it again from WorldPainter as a single file"},
    {"contenu inattendu : flux de serialisation Java absent", "unexpected content: no Java serialization stream"},
    {"aucun objet World2 dans le fichier : ce n'est pas un monde WorldPainter",
     "no World2 object in the file: this is not a WorldPainter world"},
    {"le monde ne contient aucune dimension", "the world holds no dimension"},
    {"aucune dimension de surface exploitable", "no usable surface dimension"},
    {"la dimension ne contient aucune tuile exploitable", "the dimension holds no usable tile"},
    {"la dimension ne contient aucune tuile", "the dimension holds no tile"},
    {"monde trop grand pour Quarrend : ", "world too large for Quarrend: "},
    {" blocs (maximum 65536 par cote)", " blocks (at most 65536 a side)"},
    {"hauteurs du monde invalides : minimum ", "invalid world heights: minimum "},
    {" au-dessus du maximum ", " above the maximum "},
    {"stockage pagine illisible : ", "unreadable paged storage: "},
    {" cellule(s) du monde n'ont pas pu etre ecrites", " cell(s) of the world could not be written"},
    {" octets demandes, ", " bytes asked, "},
    {" octets de memoire disponibles", " bytes of memory available"},
    {"flux Java illisible : ", "unreadable Java stream: "},
    {"decompression du monde", "decompressing the world"},
    {"creation du projet", "creating the project"},
    {"lecture du fichier", "reading the file"},
    {"ouverture de ", "opening "},
    {"systeme: ", "system: "},
}};

std::string object_error_text(const core::localization::Locale& locale, const wp::ObjectError& e) {
  using K = wp::ObjectErrorKind;
  switch (e.kind) {
    case K::Unreadable: return locale.get("dialog_wp.err_object_unreadable").str();
    case K::Format: return locale.getf("dialog_wp.err_object_format", {e.format});
    case K::PaletteMissing: return locale.get("dialog_wp.err_object_palette_missing").str();
    case K::PaletteUnreadable: return locale.get("dialog_wp.err_object_palette_unreadable").str();
    case K::PaletteEmpty: return locale.get("dialog_wp.err_object_palette_empty").str();
    case K::BlocksMissing: return locale.get("dialog_wp.err_object_blocks_missing").str();
    case K::BlocksUnreadable: return locale.get("dialog_wp.err_object_blocks_unreadable").str();
    case K::BlocksTruncated: return locale.get("dialog_wp.err_object_blocks_truncated").str();
    case K::ZeroDims: return locale.get("dialog_wp.err_object_zero_dims").str();
    case K::TooBig:
      return locale.getf("dialog_wp.err_object_too_big", {std::to_string(e.size[0]), std::to_string(e.size[1]),
                                                          std::to_string(e.size[2])});
    case K::NoBlock: return locale.get("dialog_wp.err_object_no_block").str();
  }
  return {};
}

}  // namespace

std::string wp_world_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.empty() || !utf8::is_valid(name) ? std::string("world") : name;
}

std::string wp_warning_text(const core::localization::Locale& locale, const wp::ImportWarning& w) {
  using K = wp::WarningKind;
  const std::string count = std::to_string(w.count);
  switch (w.kind) {
    case K::TerrainLimit: return locale.get("dialog_wp.warn_terrain_limit").str();
    case K::BiomeDropped: return locale.getf("dialog_wp.warn_biome_dropped", {count});
    case K::BiomeCustomFallback: return locale.getf("dialog_wp.warn_biome_custom_fallback", {count});
    case K::CoverLimit: return locale.getf("dialog_wp.warn_cover_limit", {w.name});
    case K::SchematicLimit: return locale.getf("dialog_wp.warn_schematic_limit", {w.name});
    case K::SchematicSave: return locale.getf("dialog_wp.warn_schematic_save", {w.name, w.detail});
    case K::SchematicEmpty: return locale.getf("dialog_wp.warn_schematic_empty", {w.name});
    case K::DimensionIgnored: return locale.getf("dialog_wp.warn_dimension_ignored", {w.name});
    case K::LayerUnsupported: return locale.getf("dialog_wp.warn_layer_unsupported", {w.name, w.detail});
    case K::ObjectIgnored: return locale.getf("dialog_wp.warn_object_ignored", {object_error_text(locale, w.object)});
  }
  return {};
}

std::string wp_summary_line(const std::string& name, const wp::WpImportResult& r) {
  // Older saves carry no version in their metadata: say so rather than leave an empty gap.
  const std::string version = r.version.empty() ? std::string(", version unknown") : " " + r.version;
  return name + " imported as a new project (WorldPainter" + version + "): " + std::to_string(r.materials) +
         " material(s), " + std::to_string(r.ground_covers) + " cover(s), " + std::to_string(r.object_layers) +
         " object layer(s), " + std::to_string(r.stored_schematics.size()) + " schematic(s) stored in the library, " +
         std::to_string(r.biomes) + " biome(s), " + std::to_string(r.warnings.size()) + " warning(s).";
}

std::string wp_report_text(const core::localization::Locale& locale, const wp::WpImportResult& r) {
  std::string text = locale.getf("dialog_wp.report_world", {r.project.name});
  auto line = [&text](const std::string& next) { text += "\n" + next; };
  if (!r.version.empty()) line(locale.getf("dialog_wp.report_version", {r.version}));
  line(locale.getf("dialog_wp.report_counts", {std::to_string(r.materials), std::to_string(r.ground_covers),
                                               std::to_string(r.object_layers),
                                               std::to_string(r.stored_schematics.size())}));
  if (r.biomes != 0) line(locale.getf("dialog_wp.report_biomes", {std::to_string(r.biomes)}));
  if (r.annotations) line(locale.get("dialog_wp.report_annotations").str());
  if (r.warnings.empty()) return text;
  line("");
  line(locale.get("dialog_wp.report_skipped").str());
  for (size_t i = 0; i < r.warnings.size() && i < kListedWarnings; ++i) {
    line("\u2022 " + wp_warning_text(locale, r.warnings[i]));
  }
  if (r.warnings.size() > kListedWarnings) {
    line(locale.getf("dialog_wp.report_more", {std::to_string(r.warnings.size() - kListedWarnings)}));
  }
  return text;
}

std::string wp_agent_error(std::string chain) {
  for (const auto& [french, english] : kAgentEnglish) {
    for (size_t at = chain.find(french); at != std::string::npos; at = chain.find(french, at + english.size())) {
      chain.replace(at, french.size(), english);
    }
  }
  return chain;
}

}  // namespace quarrend::app

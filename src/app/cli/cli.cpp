#include "app/cli/cli.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "core/platform/app_dirs.hpp"
#include "app/cli/headless.hpp"
#include "app/cli/window_main.hpp"

namespace quarrend::app::cli {
namespace {

// A decimal number with an optional sign; anything else (names such as "inf" or "nan" included)
// is not a contour interval.
float parse_contours(const std::optional<std::string>& value) {
  if (!value) return 0.0f;
  std::string_view text(*value);
  // from_chars takes a leading "-" but no "+"; one "+" sign is allowed as well.
  if (text.size() > 1 && text.front() == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
  float out = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return 0.0f;
  return out;
}

void resolve_switches(const Args& args, HeadlessRequest& r) {
  const bool all_features = has_flag(args, "--all-features");
  const bool all_resources = has_flag(args, "--all-resources");
  const bool vanilla_features = all_features || has_flag(args, "--vanilla-features");
  const bool vanilla_resources = all_resources || has_flag(args, "--vanilla-resources");
  core::ExportSteps& s = r.steps;
  s.vanilla_caves = vanilla_features || has_flag(args, "--caves");
  s.cactus = vanilla_features || has_flag(args, "--cactus");
  s.grass_patches = vanilla_features || has_flag(args, "--grass");
  s.flowers = vanilla_features || has_flag(args, "--flowers");
  s.sugar_cane = vanilla_features || has_flag(args, "--sugar-cane");
  s.animals = vanilla_features || has_flag(args, "--animals");
  s.vanilla_ores = vanilla_resources || has_flag(args, "--ores");
  r.every_feature_layer = all_features || has_flag(args, "--layer-features");
  r.every_resource_layer = all_resources || has_flag(args, "--layer-resources");
}

// Flags followed by their value, and flags that stand alone; "--export" counts wherever it
// stands (past argument 1 it starts the windowed program, as without it).
constexpr std::string_view kValuedFlags[] = {"--as", "--version", "--generator", "--contours", "--open"};
constexpr std::string_view kSwitches[] = {
    "--export", "--help", "--dry", "--all-features", "--all-resources", "--vanilla-features",
    "--vanilla-resources", "--layer-features", "--layer-resources", "--caves", "--ores", "--cactus", "--grass",
    "--flowers", "--sugar-cane", "--animals", "--textures", "--biomes", "--normalize", "--water-elevation"};

bool is_one_of(std::string_view arg, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), arg) != names.end();
}

// The arguments that stand where a flag may, in order: all but the program path, the value after
// each valued flag and a headless call's project and output paths.
std::vector<std::string_view> flag_positions(const Args& args) {
  std::vector<std::string_view> out;
  const bool headless = is_headless(args);
  for (size_t i = 1; i < args.size(); ++i) {
    if (headless && (i == 2 || i == 3)) continue;
    out.push_back(args[i]);
    if (is_one_of(args[i], kValuedFlags)) ++i;
  }
  return out;
}

}  // namespace

bool is_headless(const Args& args) { return args.size() >= 2 && args[1] == "--export"; }

std::optional<std::filesystem::path> open_request(const Args& args) {
  auto value = flag_value(args, "--open");
  if (!value) return std::nullopt;
  return std::filesystem::path(*value);
}

std::string usage_line() {
  return "usage: quarrend --export <projet.quarrend> <dossier_sortie|image.png> [--as world|colormap|heightmap] "
         "[--contours <blocs>] [--textures] [--biomes] [--normalize] [--water-elevation] [--version <minecraft>] "
         "[--all-features] [--all-resources] [--vanilla-features] [--vanilla-resources] [--layer-features] "
         "[--layer-resources] [--caves] [--ores] [--cactus] [--grass] [--flowers] [--sugar-cane] [--animals] "
         "[--dry] [--generator void|minecraft|ocean]";
}

std::string help_text() {
  return "usage: quarrend [--open <projet.quarrend>]\n" + usage_line() +
         "\n\n"
         "Sans --export, ouvre la fenetre ; avec --open, y ouvre ce projet au demarrage.\n"
         "Avec --export en premier argument, exporte le projet sans fenetre : un monde Minecraft (--as world, par\n"
         "defaut), une carte en couleurs (--as colormap) ou une carte des hauteurs sur 16 bits (--as heightmap).\n";
}

std::string unknown_argument_notes(const Args& args) {
  std::string notes;
  for (const std::string_view arg : flag_positions(args)) {
    if (is_one_of(arg, kValuedFlags) || is_one_of(arg, kSwitches)) continue;
    notes += "quarrend: argument inconnu " + debug_quoted(arg) + " ignore";
    // A project path given alone is the likeliest slip of the windowed start.
    if (!is_headless(args) && !arg.starts_with("-")) notes += " (un projet s'ouvre avec --open <projet.quarrend>)";
    notes += " ; quarrend --help donne l'usage\n";
  }
  return notes;
}

bool asks_help(const Args& args) {
  const auto positions = flag_positions(args);
  return std::find(positions.begin(), positions.end(), "--help") != positions.end();
}

std::variant<HeadlessRequest, Refusal> parse_headless(const Args& args) {
  HeadlessRequest r;
  r.version = flag_value(args, "--version").value_or(std::string(kDefaultVersion));
  resolve_switches(args, r);
  r.dry_run = has_flag(args, "--dry");

  if (auto g = flag_value(args, "--generator")) {
    if (*g == "void") {
      r.generator = {core::worldgen::WorldGenerator::Void{}};
    } else if (*g == "minecraft") {
      r.generator = {core::worldgen::WorldGenerator::Vanilla{}};
    } else if (*g == "ocean") {
      r.generator = {core::worldgen::WorldGenerator::EndlessOcean{}};
    } else {
      return Refusal{"--generator: valeur invalide " + debug_quoted(*g) + " (attendue: void, minecraft ou ocean)"};
    }
  }

  if (auto as = flag_value(args, "--as")) {
    if (*as == "world") {
      r.kind = OutputKind::World;
    } else if (*as == "colormap") {
      r.kind = OutputKind::ColorMap;
    } else if (*as == "heightmap") {
      r.kind = OutputKind::Heightmap;
    } else {
      return Refusal{"--as: valeur invalide " + debug_quoted(*as) + " (attendue: world, colormap ou heightmap)"};
    }
  }

  r.map.contour_interval = parse_contours(flag_value(args, "--contours"));
  r.map.textures = has_flag(args, "--textures");
  r.map.biomes = has_flag(args, "--biomes");
  r.map.annotations = true;

  if (args.size() < 4) return Refusal{usage_line()};
  r.project = args[2];
  r.output = args[3];
  return r;
}

int run(const Args& args, std::ostream& out, std::ostream& err) {
  if (asks_help(args)) {
    out << help_text();
    return 0;
  }
  err << unknown_argument_notes(args);
  if (is_headless(args)) {
    auto parsed = parse_headless(args);
    if (auto* refusal = std::get_if<Refusal>(&parsed)) {
      err << refusal->line << '\n';
      return refusal->status;
    }
    const auto& r = std::get<HeadlessRequest>(parsed);
    if (r.kind == OutputKind::World) {
      return run_cli_export(r, err);
    }
    return run_cli_image(r.project, r.output, r.kind, r.map, args, err);
  }
  return run_window(args, err);
}
}  // namespace quarrend::app::cli

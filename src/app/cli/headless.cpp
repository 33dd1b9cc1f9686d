#include "app/cli/headless.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "app/kit/startup/data_folder.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/anvil/export_sink.hpp"
#include "io/export/heightmap.hpp"
#include "io/export/world_input.hpp"
#include "io/image/encode.hpp"
#include "render/terrain/project_map.hpp"
#include "core/worldgen/target_version.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_load.hpp"
#include "core/platform/file.hpp"
#include "core/platform/log.hpp"
#include "core/text/utf8.hpp"

// The world command loads a project file and writes a Minecraft world folder through the
// exporter, with French progress lines on standard error and English twins in the log. The image
// command writes the project's heights as a 16-bit grey PNG, or its colour map rendered on a GPU
// device of its own (no display needed) in the format the output's extension names.

namespace quarrend::app::cli {
namespace {

using Clock = std::chrono::steady_clock;

const char* tf(bool b) { return b ? "true" : "false"; }

uint64_t ms_since(Clock::time_point start) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The export passes as the command line chose them, with the layer lists it asked for; the
// switches saved inside the project file are not used here.
core::ExportSteps steps_from(const HeadlessRequest& request, const core::TerrainProject& project) {
  core::ExportSteps steps = request.steps;
  if (request.every_feature_layer) {
    for (const core::FeatureLayer& f : project.feature_layers) steps.feature_layers.push_back(f.name);
  }
  if (request.every_resource_layer) {
    for (const core::ResourceLayer& r : project.resource_layers) steps.resource_layers.push_back(r.name);
  }
  return steps;
}

int write_failed(std::ostream& err, const Error& e) {
  err << "[cli] echec de l'ecriture : " << e.to_string() << '\n';
  return 1;
}

std::string one_decimal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

int export_failed(std::ostream& err, const Error& e) {
  err << "[cli] echec de l'export : " << e.to_string() << '\n';
  core::log::info("[cli] export failed: " + e.to_string());
  return 1;
}

}  // namespace

std::string world_name_for(const std::filesystem::path& output, const std::string& project_name) {
  std::filesystem::path p = output;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  const std::string last = p.filename().string();
  if (last.empty() || last == "." || last == ".." || !utf8::is_valid(last)) return project_name;
  return last;
}

int run_cli_export(const HeadlessRequest& request, std::ostream& err) {
  (void)app::startup::init_app_dirs();
  const std::string_view version = request.version;
  const std::filesystem::path& project_path = request.project;
  const core::ExportSteps& switches = request.steps;
  const std::optional<core::worldgen::TargetVersion> target = core::worldgen::TargetVersion::from_version_str(version);
  if (!target) {
    const std::string quoted = debug_quoted(version);
    err << "[cli] version Minecraft invalide : " << quoted << " (ex: 1.20.1, 1.20.5, 26.1)\n";
    core::log::info("[cli] invalid Minecraft version: " + quoted);
    return 1;
  }
  err << "[cli] version cible : " << version << " -> " << target->label() << '\n';
  err << "[cli] post-process : caves vanilla=" << tf(switches.vanilla_caves)
      << " minerais vanilla=" << tf(switches.vanilla_ores) << " cactus=" << tf(switches.cactus)
      << " grass patches=" << tf(switches.grass_patches) << " flowers=" << tf(switches.flowers)
      << " sugar cane=" << tf(switches.sugar_cane) << " animaux=" << tf(switches.animals)
      << " feature layers=" << tf(request.every_feature_layer)
      << " resource layers=" << tf(request.every_resource_layer)
      << '\n';

  const std::string shown = project_path.string();
  err << "[cli] chargement de " << shown << " ...\n";
  core::log::info("[cli] loading " + shown + " ...");
  const Clock::time_point start = Clock::now();
  // A map larger than the memory budget, or than the memory there is, is paged: the export reads
  // it tile by tile straight from the project file, so a machine (or a process limit) that cannot
  // hold it whole still exports it, and the map takes no room on disk beside its file.
  Result<io::LoadedProject> loaded = io::open_project_to_read(project_path, nullptr, request.paging_budget);
  if (!loaded) {
    err << "[cli] echec du chargement : " << loaded.error().to_string() << '\n';
    core::log::info("[cli] load failed: " + loaded.error().to_string());
    return 1;
  }
  const std::string size = std::to_string(loaded->project.width) + "x" + std::to_string(loaded->project.depth);
  err << "[cli] charge en " << ms_since(start) << " ms : " << size << " blocs\n";
  core::log::info("[cli] loaded in " + std::to_string(ms_since(start)) + " ms: " + size + " blocks");
  if (const core::TileStore* store = loaded->project.planes.store()) {
    const std::string mib = std::to_string(store->budget() >> 20);
    if (store->backing().scratch_file()) {
      err << "[cli] plans pagines sur disque (budget " << mib << " Mio)\n";
      core::log::info("[cli] planes paged to disk (budget " + mib + " MiB)");
    } else {
      err << "[cli] plans lus par tuiles dans le fichier du projet (budget " << mib << " Mio)\n";
      core::log::info("[cli] planes read tile by tile from the project file (budget " + mib + " MiB)");
    }
  }

  const core::ExportSteps steps = steps_from(request, loaded->project);
  Result<io::WorldInput> input = io::prepare_world_export(std::move(loaded->project), nullptr, steps, *target);
  if (!input) return export_failed(err, input.error());
  const core::TerrainProject& project = *input->project;

  const std::string world_name = world_name_for(request.output, project.name);
  Result<std::string> summary = io::anvil::export_anvil(project, input->config, io::anvil::ExportSink(request.output),
                                                        world_name, nullptr, request.dry_run, request.generator, 0);
  if (!summary) return export_failed(err, summary.error());
  err << "[cli] " << *summary << '\n';
  core::log::info("[cli] " + *summary);
  return 0;
}

int run_cli_image(const std::filesystem::path& project_path, const std::filesystem::path& output, OutputKind kind,
                  const MapImageOptions& map, const Args& args, std::ostream& err) {
  (void)app::startup::init_app_dirs();
  err << "[cli] chargement de " << project_path.string() << " ...\n";
  // The heightmap is written a band at a time, so a map too large for memory is opened paged, as
  // the world export opens it, and read tile by tile from the project file.
  Result<io::LoadedProject> loaded = kind == OutputKind::Heightmap
                                         ? io::open_project_to_read(project_path, nullptr, std::nullopt)
                                         : io::load_project(project_path, nullptr);
  if (!loaded) {
    err << "[cli] echec du chargement : " << loaded.error().to_string() << '\n';
    return 1;
  }
  const core::TerrainProject& project = loaded->project;
  const Clock::time_point start = Clock::now();

  if (kind == OutputKind::Heightmap) {
    const io::heightmap::HeightmapOptions options{.water_as_elevation = has_flag(args, "--water-elevation"),
                                                  .normalize = has_flag(args, "--normalize")};
    // Written a band at a time: a map whose picture would not fit in memory still gives its file.
    // The altitudes are known before the file is begun, and said before any write failure.
    io::heightmap::HeightmapWriteSettings settings;
    settings.on_range = [&](const io::heightmap::HeightmapRange& range) {
      err << "[cli] altitudes " << one_decimal(range.lo) << ".." << one_decimal(range.hi) << " mappees sur 0..65535\n";
    };
    if (Result<io::heightmap::HeightmapRange> written =
            io::heightmap::write_project_heightmap(project, options, output, settings);
        !written) {
      return write_failed(err, written.error());
    }
  } else {
    // An extension no encoder knows fails before the GPU work, like any write failure.
    if (Result<io::image::RgbFormat> format = io::image::rgb_format_for(output); !format) {
      return write_failed(err, std::move(format).error().context(output.string()));
    }
    const render::ProjectMapOptions options{.contour_step = map.contour_interval,
                                            .textures = map.textures,
                                            .biomes = map.biomes,
                                            .annotations = map.annotations};
    Result<core::image::Rgb8Image> image = render::render_project_map(project, options);
    if (!image) return write_failed(err, image.error());
    if (Status written = io::image::write_rgb8(output, image->width, image->height, image->pixels); !written) {
      return write_failed(err, written.error());
    }
  }

  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  err << "[cli] " << project.width << "x" << project.depth << " ecrit en " << one_decimal(seconds) << "s : "
      << output.string() << '\n';
  return 0;
}

}  // namespace quarrend::app::cli

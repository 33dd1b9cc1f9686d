// Runs the headless world export of a project with its planes paged under a chosen budget, however
// small the map: for comparing a paged export with the dense one `quarrend --export` writes for
// the same file. The other settings are the command line's defaults (Minecraft 1.20.1, the void
// generator, no post-processing).
//
// With --regions, only the region files of that rectangle of region indices are written, straight
// into the output folder (no level.dat, no staging): a part of a world too large for the disk,
// read from the same paged planes.
//
// Usage: export_paged PROJECT.quarrend OUTPUT_FOLDER BUDGET_MIB [--dry | --regions RX0 RZ0 RX1 RZ1]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>

#include "app/cli/cli.hpp"
#include "app/cli/headless.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/anvil/export_sink.hpp"
#include "io/export/world_input.hpp"
#include "io/project_file/paged_load.hpp"

namespace {

using namespace quarrend;

int export_part(const quarrend::app::cli::HeadlessRequest& request, const int32_t (&r)[4]) {
  const auto start = std::chrono::steady_clock::now();
  Result<io::LoadedProject> loaded = io::open_project_with_budget(request.project, nullptr, *request.paging_budget);
  if (!loaded) {
    std::fprintf(stderr, "loading: %s\n", loaded.error().to_string().c_str());
    return 1;
  }
  const bool paged = loaded->project.is_paged();
  const auto target = core::worldgen::TargetVersion::from_version_str(request.version);
  Result<io::WorldInput> input = io::prepare_world_export(std::move(loaded->project), nullptr, request.steps, *target);
  if (!input) {
    std::fprintf(stderr, "preparing: %s\n", input.error().to_string().c_str());
    return 1;
  }
  const Status written = io::anvil::export_region_files(*input->project, input->config,
                                                        io::anvil::ExportSink(request.output), r[0], r[1], r[2], r[3]);
  if (!written) {
    std::fprintf(stderr, "exporting: %s\n", written.error().to_string().c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "regions (%d, %d) .. (%d, %d) of %s (%s) written in %.1f s\n", r[0], r[1], r[2], r[3],
               request.project.string().c_str(), paged ? "paged" : "dense", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dry = argc == 5 && std::string_view(argv[4]) == "--dry";
  const bool part = argc == 9 && std::string_view(argv[4]) == "--regions";
  if (argc != 4 && !dry && !part) {
    std::fprintf(stderr, "usage: %s PROJECT.quarrend OUTPUT_FOLDER BUDGET_MIB [--dry | --regions RX0 RZ0 RX1 RZ1]\n",
                 argv[0]);
    return 2;
  }
  quarrend::app::cli::HeadlessRequest request;
  request.project = argv[1];
  request.output = argv[2];
  request.paging_budget = std::strtoull(argv[3], nullptr, 10) << 20;
  request.dry_run = dry;
  if (part) {
    int32_t rect[4];
    for (int i = 0; i < 4; ++i) rect[i] = static_cast<int32_t>(std::strtol(argv[5 + i], nullptr, 10));
    return export_part(request, rect);
  }
  return quarrend::app::cli::run_cli_export(request, std::cerr);
}

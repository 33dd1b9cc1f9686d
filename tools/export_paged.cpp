// Runs the headless world export of a project with its planes paged under a chosen budget, however
// small the map: for comparing a paged export with the dense one `quarrend --export` writes for
// the same file. The other settings are the command line's defaults (Minecraft 1.20.1, the void
// generator, no post-processing).
//
// Usage: export_paged PROJECT.quarrend OUTPUT_FOLDER BUDGET_MIB [--dry]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/cli/cli.hpp"
#include "app/cli/headless.hpp"

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "--dry")) {
    std::fprintf(stderr, "usage: %s PROJECT.quarrend OUTPUT_FOLDER BUDGET_MIB [--dry]\n", argv[0]);
    return 2;
  }
  quarrend::app::cli::HeadlessRequest request;
  request.project = argv[1];
  request.output = argv[2];
  request.paging_budget = std::strtoull(argv[3], nullptr, 10) << 20;
  request.dry_run = argc == 5;
  return quarrend::app::cli::run_cli_export(request, std::cerr);
}

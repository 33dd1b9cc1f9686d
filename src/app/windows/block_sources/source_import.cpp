// Block-source import (source_import.hpp) and the names it shows (shell/job_slots.hpp).
#include "app/windows/block_sources/source_import.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/text/utf8.hpp"
#include "app/windows/block_sources/sources_window.hpp"
#include "render/block_provider.hpp"

namespace quarrend::app {
namespace {

namespace bs = io::block_sources;

std::string without_suffixes(std::string name, std::string_view suffix) {
  while (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.resize(name.size() - suffix.size());
  }
  return name;
}

}  // namespace

std::string source_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  return utf8::is_valid(name) ? name : std::string();
}

std::string jar_display_name(std::string file_name) { return without_suffixes(std::move(file_name), ".jar"); }

std::string pack_display_name(const std::optional<std::string>& description, std::string file_name) {
  if (description && !description->empty()) return *description;
  return without_suffixes(std::move(file_name), ".zip");
}

}  // namespace quarrend::app

namespace quarrend::app::block_sources {

namespace bs = io::block_sources;

// The block sources are the program's, not the project's: an answer that comes frames later starts
// its import whichever project is open (start_* refuse it while another import runs).
void pick_jar(AppContext& ctx, const BlockSourceImporters& importers) {
  const platform::FileFilter filter{ctx.locale.get("file.filter_jar").str(), {"jar"}};
  (void)ctx.services->pick_open_file_later(ctx.locale.get("menu.import_jar").str(), {filter},
                                           [&ctx, &importers](std::optional<std::filesystem::path> path) {
                                             if (path) start_jar(ctx, importers, *path);
                                           });
}

void pick_pack(AppContext& ctx, const BlockSourceImporters& importers) {
  const platform::FileFilter filter{ctx.locale.get("file.filter_pack").str(), {"zip"}};
  (void)ctx.services->pick_open_file_later(ctx.locale.get("menu.import_texture_pack").str(), {filter},
                                           [&ctx, &importers](std::optional<std::filesystem::path> path) {
                                             if (path) start_pack(ctx, importers, *path);
                                           });
}

void start_jar(AppContext& ctx, const BlockSourceImporters& importers, std::filesystem::path path) {
  if (ctx.jobs.source_import) {
    ctx.set_status(ctx.locale.getf("status.jar_error", {"a block import is already running"}));
    return;
  }
  Result<std::vector<std::string>> ids = importers.extract_block_ids(path);
  if (!ids) {
    ctx.set_status(ctx.locale.getf("status.jar_error", {ids.error().to_string()}));
    return;
  }
  SourceImportJob job;
  job.file_name = source_file_name(path);
  job.source_id = "jar-" + bs::slug(job.file_name);
  job.manifest = {bs::SourceKind::Jar, jar_display_name(job.file_name)};
  job.block_count = ids->size();
  job.handle = Job<uint64_t>::start([run = importers.import_jar, path = std::move(path), id = job.source_id,
                                     block_ids = std::move(*ids)](io::Progress& progress) {
    return run(path, id, block_ids, progress);
  });
  ctx.jobs.source_import = std::move(job);
}

void start_pack(AppContext& ctx, const BlockSourceImporters& importers, std::filesystem::path path) {
  if (ctx.jobs.source_import) {
    ctx.set_status(ctx.locale.getf("status.jar_error", {"a block import is already running"}));
    return;
  }
  SourceImportJob job;
  job.file_name = source_file_name(path);
  job.source_id = "pack-" + bs::slug(job.file_name);
  job.manifest = {bs::SourceKind::ResourcePack, pack_display_name(importers.pack_name(path), job.file_name)};
  job.handle = Job<uint64_t>::start(
      [run = importers.import_pack, path = std::move(path), id = job.source_id](io::Progress& progress) {
        return run(path, id, progress);
      });
  ctx.jobs.source_import = std::move(job);
}

std::optional<McpReply> step_job(AppContext& ctx, render::TerrainRenderer& renderer, render::BlockProvider& provider,
                                 bool& show_sources) {
  SourceImportJob& running = *ctx.jobs.source_import;
  if (!running.handle.finished()) {
    const io::Progress& progress = running.handle.progress();
    ctx.status_progress_done = progress.done.load();
    ctx.status_progress_total = std::max<uint64_t>(progress.total.load(), 1);
    ctx.status_progress_label = ctx.locale.getf("dialog_jar.importing_progress", {running.file_name});
    return std::nullopt;
  }
  ctx.status_progress_total = 0;
  SourceImportJob job = std::move(running);
  ctx.jobs.source_import.reset();
  JobOutcome<uint64_t> outcome = job.handle.join();
  const bool is_jar = job.manifest.kind == bs::SourceKind::Jar;
  if (std::holds_alternative<JobPanicked>(outcome)) {
    ctx.set_status(ctx.locale.get("status.jar_import_failed").str());
    return McpReply{job.file_name + ": the import crashed."};
  }
  if (const Error* e = std::get_if<Error>(&outcome)) {
    ctx.set_status(ctx.locale.getf(is_jar ? "status.jar_error" : "status.pack_error", {e->to_string()}));
    return McpReply{job.file_name + ": import failed: " + e->to_string()};
  }
  const uint64_t imported = std::get<uint64_t>(outcome);
  bs::upsert_source(job.source_id, job.manifest);
  refresh_block_appearance(ctx, renderer, provider, bs::stack());
  show_sources = true;
  if (is_jar) {
    ctx.set_status(ctx.locale.getf("status.jar_loaded", {std::to_string(job.block_count)}));
    return mcp_ok(job.file_name + ": " + std::to_string(job.block_count) + " block(s) imported.");
  }
  ctx.set_status(ctx.locale.getf("status.pack_loaded", {std::to_string(imported)}));
  return mcp_ok(job.file_name + ": " + std::to_string(imported) + " texture(s) imported.");
}

}  // namespace quarrend::app::block_sources

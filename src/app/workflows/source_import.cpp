// Block-source import: a client jar or a resource pack picked (or dropped) becomes a new block
// source. The archive is read on a worker; the completion puts the source on top of the stack,
// saves the stack into the options, makes everything that caches block looks read them again,
// opens the sources window and answers an agent call waiting for the import.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "app/agent/mcp_call.hpp"
#include "app/quarrend_app.hpp"
#include "core/text/utf8.hpp"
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

void QuarrendApp::pick_jar_file() {
  const platform::FileFilter filter{locale.get("file.filter_jar").str(), {"jar"}};
  if (auto path = services->pick_open_file(locale.get("menu.import_jar").str(), {filter})) start_jar_import(*path);
}

void QuarrendApp::pick_texture_pack_zip() {
  const platform::FileFilter filter{locale.get("file.filter_pack").str(), {"zip"}};
  if (auto path = services->pick_open_file(locale.get("menu.import_texture_pack").str(), {filter})) {
    start_pack_import(*path);
  }
}

void QuarrendApp::start_jar_import(std::filesystem::path path) {
  if (jobs.source_import) {
    set_status(locale.getf("status.jar_error", {"a block import is already running"}));
    return;
  }
  Result<std::vector<std::string>> ids = block_importers.extract_block_ids(path);
  if (!ids) {
    set_status(locale.getf("status.jar_error", {ids.error().to_string()}));
    return;
  }
  SourceImportJob job;
  job.file_name = source_file_name(path);
  job.source_id = "jar-" + bs::slug(job.file_name);
  job.manifest = {bs::SourceKind::Jar, jar_display_name(job.file_name)};
  job.block_count = ids->size();
  job.handle = Job<uint64_t>::start([run = block_importers.import_jar, path = std::move(path), id = job.source_id,
                                     block_ids = std::move(*ids)](io::Progress& progress) {
    return run(path, id, block_ids, progress);
  });
  jobs.source_import = std::move(job);
}

void QuarrendApp::start_pack_import(std::filesystem::path path) {
  if (jobs.source_import) {
    set_status(locale.getf("status.jar_error", {"a block import is already running"}));
    return;
  }
  SourceImportJob job;
  job.file_name = source_file_name(path);
  job.source_id = "pack-" + bs::slug(job.file_name);
  job.manifest = {bs::SourceKind::ResourcePack, pack_display_name(block_importers.pack_name(path), job.file_name)};
  job.handle = Job<uint64_t>::start(
      [run = block_importers.import_pack, path = std::move(path), id = job.source_id](io::Progress& progress) {
        return run(path, id, progress);
      });
  jobs.source_import = std::move(job);
}

void QuarrendApp::step_source_import_job(AppHost&) {
  SourceImportJob& running = *jobs.source_import;
  if (!running.handle.finished()) {
    const io::Progress& progress = running.handle.progress();
    status_progress_done = progress.done.load();
    status_progress_total = std::max<uint64_t>(progress.total.load(), 1);
    status_progress_label = locale.getf("dialog_jar.importing_progress", {running.file_name});
    return;
  }
  status_progress_total = 0;
  SourceImportJob job = std::move(running);
  jobs.source_import.reset();
  JobOutcome<uint64_t> outcome = job.handle.join();
  const bool is_jar = job.manifest.kind == bs::SourceKind::Jar;
  if (std::holds_alternative<JobPanicked>(outcome)) {
    set_status(locale.get("status.jar_import_failed").str());
    mcp_job_done(McpJob::BlockImport, McpReply{job.file_name + ": the import crashed."});
    return;
  }
  if (const Error* e = std::get_if<Error>(&outcome)) {
    set_status(locale.getf(is_jar ? "status.jar_error" : "status.pack_error", {e->to_string()}));
    mcp_job_done(McpJob::BlockImport, McpReply{job.file_name + ": import failed: " + e->to_string()});
    return;
  }
  const uint64_t imported = std::get<uint64_t>(outcome);
  bs::upsert_source(job.source_id, job.manifest);
  options.texture_sources = bs::stack();
  options.save();
  // Everything drawn from block looks is built again from the new stack.
  constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
  renderer.mark_dirty_rect(0, 0, kLast, kLast);
  renderer.block_texture_signature = 0;
  renderer.clear_billboards();
  render::DiskBlockProvider::invalidate();
  dialogs.show_sources = true;
  if (is_jar) {
    set_status(locale.getf("status.jar_loaded", {std::to_string(job.block_count)}));
    mcp_job_done(McpJob::BlockImport,
                 mcp_ok(job.file_name + ": " + std::to_string(job.block_count) + " block(s) imported."));
  } else {
    set_status(locale.getf("status.pack_loaded", {std::to_string(imported)}));
    mcp_job_done(McpJob::BlockImport, mcp_ok(job.file_name + ": " + std::to_string(imported) + " texture(s) imported."));
  }
}

}  // namespace quarrend::app

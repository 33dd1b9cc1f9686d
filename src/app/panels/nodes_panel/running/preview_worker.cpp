// The live preview's frame step and worker (preview_worker.hpp).
#include "app/panels/nodes_panel/running/preview_worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "app/panels/nodes_panel/running/bake.hpp"
#include "app/panels/nodes_panel/running/preview.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::app::nodes_panel {

using namespace std::chrono_literals;

uint64_t preview_key(bool live, uint64_t fingerprint) {
  constexpr uint64_t k = 0xf1357aea2e62a9c5ull;
  const uint64_t h = ((live ? 1u : 0u) * k + fingerprint) * k;
  return std::rotl(h, 26);
}

uint64_t preview_progress_total(const core::NodeGraph& graph, bool apply) {
  uint64_t outputs = 0, sinks = 0;
  for (const core::Node& n : graph.nodes) {
    outputs += std::max<uint64_t>(n.kind.output_count(), 1);
    if (n.kind.is_sink()) ++sinks;
  }
  return std::max<uint64_t>(outputs, 1) + (apply ? sinks + 3 : 0);
}

std::pair<uint32_t, uint32_t> preview_grid(uint64_t width, uint64_t depth, uint32_t n) {
  const uint64_t step = std::max<uint32_t>(n, 1);
  const auto side = [step](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>((v + step - 1) / step, UINT32_MAX)); };
  return {side(width), side(depth)};
}

NodePreviewResult run_node_preview(PreviewRun run) {
  NodePreviewResult out;
  out.generation = run.generation;
  core::EvalParams params;
  params.step = run.step;
  params.cancel = run.cancel.get();
  params.progress = run.progress.get();
  params.terrain_rev = run.terrain_rev;
  params.selection_rev = run.selection_rev;
  params.constraints_rev = run.constraints_rev;
  params.cache = &run.cache;
  std::optional<core::GraphEval> eval = run.graph.eval_all_with(*run.project, params);
  const auto cancelled = [&] {
    out = NodePreviewResult{};
    out.cancelled = true;
    out.generation = run.generation;
    out.cache = std::move(run.cache);
    return std::move(out);
  };
  if (!eval) return cancelled();
  core::ProgressPair* progress = run.progress.get();
  if (run.live && run.graph.has_active_sink()) {
    // A copy that does not fit would push the machine into swap for a picture: the overlay
    // still shows what the sinks would do.
    uint64_t cells = 0;
    const bool overflow = __builtin_mul_overflow(run.project->width, run.project->depth, &cells);
    if (!overflow && core::planes::dense_copy_fits_with(cells, run.memory)) {
      if (progress) progress->first.fetch_add(1);
      Result<core::TerrainProject> copy = run.project->clone();
      if (copy) {
        auto applied = std::make_shared<core::TerrainProject>(std::move(copy).value());
        const core::BakeOutcome written = core::NodeGraph::apply_eval_with_progress(*eval, *applied, nullptr);
        if (written.changed) out.project = std::move(applied);
      }
      if (progress) progress->first.fetch_add(1);
    }
  }
  if (progress) progress->first.store(progress->second.load());
  if (run.live) out.overlay_image = build_overlay_image(eval->sinks, run.grid_w, run.grid_h);
  for (const auto& [id, field] : eval->previews) {
    out.thumbnails.emplace_back(id, preview_thumbnail(field, run.grid_w, run.grid_h));
    if (std::optional<FieldStats> stats = field_stats(field)) out.field_stats.emplace_back(id, *stats);
  }
  for (const auto& [id, groups] : eval->posterize) {
    std::vector<std::array<uint8_t, 3>> colors(groups.colors.begin(), groups.colors.end());
    out.posterize_groups.emplace_back(id, opaque_rgba(groups.image), std::move(colors));
  }
  if (run.cancel && run.cancel->load()) return cancelled();
  out.cache = std::move(run.cache);
  return out;
}

bool start_preview_thread(PreviewRun run, std::shared_ptr<PreviewChannel> channel, std::function<void()> repaint) {
  try {
    core::threads::start_unjoined([run = std::move(run), channel, repaint = std::move(repaint)]() mutable {
      pthread_setname_np(pthread_self(), "node-preview");
      try {
        NodePreviewResult result = run_node_preview(std::move(run));
        std::lock_guard lock(channel->mutex);
        channel->result = std::move(result);
      } catch (...) {
        std::lock_guard lock(channel->mutex);
        channel->closed = true;
      }
      if (repaint) repaint();
    });
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

std::string previewing(const AppContext& ctx) { return ctx.locale.get("nodes.previewing").str(); }

void retire(std::vector<std::string>& retired, std::string name) { retired.push_back(std::move(name)); }

// A texture from a picture; none when the store refuses it.
std::optional<std::string> upload(render::UiTextureStore* store, std::string name, const core::image::Rgba8Image& img) {
  if (!store || img.width == 0 || img.height == 0) return std::nullopt;
  if (!store->set(name, img.width, img.height, img.pixels, render::TextureFilter::Nearest)) return std::nullopt;
  return name;
}

void request(NodePreviewDeps& d) {
  AppContext& ctx = d.ctx;
  if (!ctx.node_inputs_changed) return;
  ctx.node_inputs_changed = false;
  ctx.sync_node_graph_inputs();
  core::FingerprintInputs in;
  in.width = ctx.project ? ctx.project->width : 0;
  in.depth = ctx.project ? ctx.project->depth : 0;
  in.step = std::max<uint32_t>(ctx.options.nodes_preview_quality, 1);
  in.terrain_rev = ctx.project_revision;
  in.selection_rev = ctx.selection_revision;
  in.constraints_rev = d.constraints_revision;
  const uint64_t key = preview_key(d.live_preview, ctx.node_graph.output_fingerprint(in));
  if (d.state.key == key) return;
  d.state.key = key;
  ++d.state.generation;
  d.state.pending_since = d.now;
  if (d.state.job) d.state.job->cancel->store(true);
}

void show_progress(NodePreviewDeps& d) {
  AppContext& ctx = d.ctx;
  if (d.state.job) {
    if (d.now - d.state.job->started < 400ms) {
      if (d.request_repaint_after) d.request_repaint_after(400ms);
      return;
    }
    ctx.status_progress_done = d.state.job->progress->first.load();
    ctx.status_progress_total = std::max<uint64_t>(d.state.job->progress->second.load(), 1);
    ctx.status_progress_label = previewing(ctx);
  } else if (ctx.status_progress_label == previewing(ctx)) {
    ctx.status_progress_total = 0;
  }
}

void adopt(NodePreviewDeps& d, NodePreviewResult& r) {
  NodesUiState& ui = d.ui;
  // The new overlay takes the old one's name: only an overlay that is not replaced is retired.
  std::optional<std::string> old_overlay = std::move(d.state.overlay);
  d.state.overlay.reset();
  d.map_overlay.reset();
  if (r.overlay_image) {
    d.state.overlay = upload(d.textures, "nodes_preview", *r.overlay_image);
    if (d.state.overlay && d.textures) d.map_overlay = d.textures->find(*d.state.overlay);
  }
  if (old_overlay && !d.state.overlay) retire(d.retired, std::move(*old_overlay));
  for (auto it = ui.preview_textures.begin(); it != ui.preview_textures.end();) {
    const uint32_t id = it->first;
    const bool kept = std::any_of(r.thumbnails.begin(), r.thumbnails.end(), [id](const auto& t) { return t.first == id; });
    if (kept) {
      ++it;
    } else {
      retire(ui.retired_textures, std::move(it->second));
      it = ui.preview_textures.erase(it);
    }
  }
  for (const auto& [id, img] : r.thumbnails) {
    if (auto old = ui.preview_textures.find(id); old != ui.preview_textures.end()) {
      // The same name is uploaded again below: retiring it would release the new picture.
      ui.preview_textures.erase(old);
    }
    if (auto name = upload(d.textures, "fp_" + std::to_string(id), img)) ui.preview_textures[id] = *name;
  }
  ui.field_stats.clear();
  for (const auto& [id, stats] : r.field_stats) ui.field_stats[id] = stats;
  for (auto it = ui.posterize_textures.begin(); it != ui.posterize_textures.end();) {
    const uint32_t id = it->first;
    const bool kept = std::any_of(r.posterize_groups.begin(), r.posterize_groups.end(),
                                  [id](const auto& g) { return std::get<0>(g) == id; });
    if (kept) {
      ++it;
    } else {
      retire(ui.retired_textures, std::move(it->second));
      ui.posterize_colors.erase(id);
      it = ui.posterize_textures.erase(it);
    }
  }
  for (auto& [id, img, colors] : r.posterize_groups) {
    ui.posterize_textures.erase(id);
    if (auto name = upload(d.textures, "pz_" + std::to_string(id), img)) ui.posterize_textures[id] = *name;
    ui.posterize_colors[id] = std::move(colors);
  }
  if (r.project) {
    d.ctx.preview_project = std::move(r.project);
    if (d.mark_all_dirty) d.mark_all_dirty();
  } else if (d.ctx.preview_project) {
    d.ctx.preview_project.reset();
    if (d.mark_all_dirty) d.mark_all_dirty();
  }
}

void poll(NodePreviewDeps& d) {
  if (!d.state.job) return;
  std::optional<NodePreviewResult> result;
  bool gone = false;
  {
    PreviewChannel& ch = *d.state.job->channel;
    std::lock_guard lock(ch.mutex);
    if (ch.result) {
      result = std::move(ch.result);
      ch.result.reset();
    }
    gone = ch.closed;
  }
  if (!result) {
    if (gone) {
      d.state.job.reset();
    } else if (d.request_repaint) {
      d.request_repaint();
    }
    return;
  }
  d.state.job.reset();
  d.state.cache = std::move(result->cache);
  if (result->cancelled || result->generation != d.state.generation) return;
  adopt(d, *result);
}

void start(NodePreviewDeps& d) {
  NodePreviewState& s = d.state;
  if (!s.pending_since) return;
  // A map half written is not previewed: the run waits for the write's end.
  if (s.job || d.now - *s.pending_since < 150ms || d.ctx.jobs.map_write) {
    if (d.request_repaint_after) d.request_repaint_after(150ms);
    return;
  }
  s.pending_since.reset();
  AppContext& ctx = d.ctx;
  if (!ctx.project || ctx.project->width == 0 || ctx.project->depth == 0) return;
  ctx.sync_node_graph_inputs();
  const uint32_t n = std::max<uint32_t>(ctx.options.nodes_preview_quality, 1);
  PreviewRun run;
  run.graph = ctx.node_graph.clone();
  run.project = ctx.project;
  run.step = n;
  std::tie(run.grid_w, run.grid_h) = preview_grid(ctx.project->width, ctx.project->depth, n);
  run.cache = s.cache ? std::move(*s.cache) : core::EvalCache{};
  s.cache.reset();
  const bool apply = d.live_preview && run.graph.has_active_sink();
  run.progress = std::make_shared<core::ProgressPair>();
  run.progress->first.store(0);
  run.progress->second.store(preview_progress_total(run.graph, apply));
  run.cancel = std::make_shared<std::atomic<bool>>(false);
  run.terrain_rev = ctx.project_revision;
  run.selection_rev = ctx.selection_revision;
  run.constraints_rev = d.constraints_revision;
  run.generation = s.generation;
  run.live = d.live_preview;
  if (ctx.services) run.memory = ctx.services->ram_status();
  NodePreviewJob job{std::make_shared<PreviewChannel>(), d.now, run.cancel, run.progress};
  const auto starter = s.start_worker ? s.start_worker : start_preview_thread;
  // The poll asks for a frame while the job runs; the worker reaches no interface object.
  if (starter(std::move(run), job.channel, {})) s.job = std::move(job);
}

}  // namespace

void step_node_preview(NodePreviewDeps& deps) {
  request(deps);
  show_progress(deps);
  poll(deps);
  start(deps);
}

void refresh_node_preview(AppContext& ctx, NodePreviewState& state) {
  state.key.reset();
  state.cache.reset();
  ctx.node_inputs_changed = true;
}

}  // namespace quarrend::app::nodes_panel

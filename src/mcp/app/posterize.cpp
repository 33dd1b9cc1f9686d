// The agent's colour-map tools: "posterize" drives a session held in the application (a picture
// reduced to a few shades, a material for each, a preview, the surface painted from the picture)
// and "import_colormap" runs the whole chain in one call. UI thread only.
//
// Material indices kept in the session are not updated when the project's materials change
// (another project opened, a material deleted): every use checks them against the material list,
// and painting treats a shade whose material is gone as one without material.
//
// Sections: common · open, set, status · candidates · assign · preview · apply · the tools.
#include <tbb/combinable.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <numeric>

#include "app/agent/door/door.hpp"
#include "app/kit/block_widgets/block_keys.hpp"
#include "app/windows/posterize/posterize_window.hpp"
#include "core/color/lab.hpp"
#include "core/image/resize_triangle.hpp"
#include "core/node_eval/apply.hpp"
#include "core/project/passes.hpp"
#include "core/store/plane_storage.hpp"
#include "io/image/png.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"
#include "render/block_provider.hpp"

namespace quarrend::mcp {
namespace {

using app::McpOutcome;
using app::McpPosterize;
using app::McpReply;
using app::AgentDoor;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using core::posterize::Color;
using core::posterize::ColorGroup;

constexpr std::string_view kNoSession = "No image open: call action 'open' first.";
constexpr std::string_view kMissingPath = "Missing field 'path' (image).";
constexpr std::string_view kOutOfRange = "Shade index out of range.";
constexpr std::string_view kPaletteFull = "Material palette full (256 max).";
constexpr std::string_view kNoBlockColors =
    "Block color table unavailable: import a Minecraft JAR, or force the materials.";
constexpr size_t kPaletteCandidates = 5;
constexpr Color kIsolated{255, 255, 255};
constexpr Color kDimmed{40, 40, 46};

McpReply error(std::string_view text) { return McpReply(std::string(text)); }


// Distance-only stable ranking; a total order even for NaN.
template <class T, class Dist>
void rank_by(std::vector<T>& items, Dist&& dist) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return std::strong_order(dist(a), dist(b)) < 0; });
}

double delta_e2(const core::color::Lab& a, const core::color::Lab& b) {
  const double dl = a.l - b.l, da = a.a - b.a, db = a.b - b.b;
  return dl * dl + da * da + db * db;
}

// The material at a session index, or null when the project no longer has it.
const core::Material* material_at(const AgentDoor& door, std::optional<size_t> index) {
  if (!index || *index >= door.ctx.project->materials.size()) return nullptr;
  return &door.ctx.project->materials[*index];
}

size_t unassigned(const AgentDoor& door, const std::vector<ColorGroup>& groups) {
  return static_cast<size_t>(
      std::count_if(groups.begin(), groups.end(), [&](const ColorGroup& g) { return !material_at(door, g.material); }));
}

// Every block id of the enabled sources with its CIELAB colour, in the provider's order.
const render::block_textures::BlockColors& block_colors(const AgentDoor& door) {
  static const render::block_textures::BlockColors kNone;
  if (door.mcp_posterize.block_colors) return *door.mcp_posterize.block_colors;
  return door.block_provider ? door.block_provider->block_colors() : kNone;
}

// A material made from a block joins the project at once, shown in the layers panel's order.
std::optional<size_t> material_of_block(const AgentDoor& door, core::TerrainProject& p, const std::string& block,
                                        const Color& color) {
  const size_t before = p.materials.size();
  const std::optional<uint8_t> index = core::resolve_material(p, core::MaterialValue{core::MaterialBlock{block, color}});
  if (!index) return std::nullopt;
  if (p.materials.size() > before) p.material_order.push_back(p.materials.size() - 1);
  door.ctx.dirty = true;
  return *index;
}

// The ids of the n blocks nearest to the colour, nearest first.
Result<std::vector<std::string>> mcp_nearest_blocks(const AgentDoor& door, const Color& color, size_t n) {
  const render::block_textures::BlockColors& table = block_colors(door);
  if (table.empty()) return args::fault(std::string(kNoBlockColors));
  const core::color::Lab target = core::color::srgb_to_lab(color);
  std::vector<size_t> order(table.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<double> dist(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& lab = table[i].second;
    dist[i] = delta_e2(target, core::color::Lab{lab[0], lab[1], lab[2]});
  }
  rank_by(order, [&](size_t i) { return dist[i]; });
  std::vector<std::string> ids;
  for (size_t i = 0; i < order.size() && i < n; ++i) ids.push_back(table[order[i]].first);
  return ids;
}

// ---- open, set, status --------------------------------------------------------------------------

struct OpenArgs {
  std::string path;
  int64_t colors = 6;
  uint64_t seed = 0;
};

Result<OpenArgs> read_open(const Value& args) {
  std::optional<std::string> path = args::path_arg(args);
  if (!path) return args::fault(std::string(kMissingPath));
  return OpenArgs{std::move(*path), args::row_int(args, "colors"), static_cast<uint64_t>(args::row_int(args, "seed"))};
}

Value status_json(const AgentDoor& door, const McpPosterize& s) {
  uint64_t total = 0;
  for (const ColorGroup& g : s.groups) total += g.count;
  const double whole = static_cast<double>(std::max<uint64_t>(total, 1));
  Array groups;
  for (size_t i = 0; i < s.groups.size(); ++i) {
    const ColorGroup& g = s.groups[i];
    const core::Material* m = material_at(door, g.material);
    Object row;
    row.insert("color", Value(core::posterize::hex(g.color)));
    row.insert("index", Value(static_cast<uint64_t>(i)));
    row.insert("material", g.material ? Value(static_cast<uint64_t>(*g.material)) : Value(nullptr));
    row.insert("material_name", m ? Value(m->name) : Value(nullptr));
    row.insert("rgb", Value(Array{Value(uint64_t{g.color[0]}), Value(uint64_t{g.color[1]}), Value(uint64_t{g.color[2]})}));
    row.insert("share", Value(std::round(static_cast<double>(g.count) * 1000.0 / whole) / 10.0));
    row.insert("smooth", Value(g.smooth));
    groups.push_back(Value(std::move(row)));
  }
  Object out;
  out.insert("colors", Value(s.colors));
  out.insert("groups", Value(std::move(groups)));
  out.insert("image", Value(s.path));
  out.insert("next", Value("candidates then assign for each shade, preview to check, apply to paint. A shade without "
                           "material is skipped when applying."));
  out.insert("seed", Value(s.seed));
  out.insert("unassigned", Value(static_cast<uint64_t>(std::count_if(
                               s.groups.begin(), s.groups.end(), [](const ColorGroup& g) { return !g.material; }))));
  return Value(std::move(out));
}

McpReply mcp_posterize_status(const AgentDoor& door) {
  return app::mcp_json_out(status_json(door, *door.mcp_posterize.session));
}

// Decodes the picture and makes it the session, replacing any other; the error text otherwise,
// the session left as it was.
std::optional<std::string> open_session(const AgentDoor& door, const OpenArgs& open) {
  Result<app::PosterPicture> picture = app::posterize::load_picture(open.path);
  if (!picture) return "Cannot read image: " + picture.error().to_string();
  McpPosterize s{std::move(picture->image), open.path, {}, open.colors, open.seed};
  s.groups = core::posterize::quantize(s.image, static_cast<size_t>(s.colors), s.seed);
  door.mcp_posterize.session = std::move(s);
  return std::nullopt;
}

McpReply mcp_posterize_open(const AgentDoor& door, const Value& args) {
  Result<OpenArgs> open = read_open(args);
  if (const std::string* e = error_of(open)) return error(*e);
  if (std::optional<std::string> e = open_session(door, *open)) return error(*e);
  return mcp_posterize_status(door);
}

McpReply posterize_set(const AgentDoor& door, const Value& args) {
  McpPosterize& s = *door.mcp_posterize.session;
  // Unlike opening, a missing key keeps the session's value.
  const int64_t colors = args::row_opt_int(args, "colors").value_or(s.colors);
  const auto seed = static_cast<uint64_t>(args::row_opt_int(args, "seed").value_or(static_cast<int64_t>(s.seed)));
  if (colors == s.colors && seed == s.seed) return error("Neither 'colors' nor 'seed' changes: nothing to requantize.");
  s.groups = core::posterize::quantize(s.image, static_cast<size_t>(colors), seed);
  s.colors = colors;
  s.seed = seed;
  return mcp_posterize_status(door);
}

// A shade index: negative taken as 0; none beyond the groups.
std::optional<size_t> shade_index(const McpPosterize& s, const Value& args) {
  const int64_t index = args::row_int(args, "index");
  if (static_cast<uint64_t>(index) >= s.groups.size()) return std::nullopt;
  return static_cast<size_t>(index);
}

// ---- candidates ---------------------------------------------------------------------------------

McpReply mcp_posterize_candidates(const AgentDoor& door, const Value& args) {
  const McpPosterize& s = *door.mcp_posterize.session;
  const std::optional<size_t> index = shade_index(s, args);
  if (!index) return error(kOutOfRange);
  const Color color = s.groups[*index].color;
  const auto count = static_cast<size_t>(args::row_int(args, "count"));
  Result<std::vector<std::string>> blocks = mcp_nearest_blocks(door, color, count);
  if (const std::string* e = error_of(blocks)) return error(*e);

  const core::color::Lab target = core::color::srgb_to_lab(color);
  const std::vector<core::Material>& materials = door.ctx.project->materials;
  std::vector<size_t> ranked(materials.size());
  std::iota(ranked.begin(), ranked.end(), size_t{0});
  rank_by(ranked, [&](size_t i) { return delta_e2(target, core::color::srgb_to_lab(materials[i].color)); });

  Array block_rows;
  for (const std::string& id : *blocks) {
    Object row;
    row.insert("block", Value(id));
    block_rows.push_back(Value(std::move(row)));
  }
  Array palette;
  for (size_t i = 0; i < ranked.size() && i < kPaletteCandidates; ++i) {
    Object row;
    row.insert("material", Value(static_cast<uint64_t>(ranked[i])));
    row.insert("name", Value(materials[ranked[i]].name));
    palette.push_back(Value(std::move(row)));
  }
  Object out;
  out.insert("blocks", Value(std::move(block_rows)));
  out.insert("color", Value(core::posterize::hex(color)));
  out.insert("index", Value(static_cast<uint64_t>(*index)));
  out.insert("next", Value("assign with 'block' to create the palette entry, or 'material' to reuse an existing entry."));
  out.insert("palette", Value(std::move(palette)));
  return app::mcp_json_out(Value(std::move(out)));
}

// ---- assign -------------------------------------------------------------------------------------

McpReply posterize_assign(const AgentDoor& door, const Value& args) {
  McpPosterize& s = *door.mcp_posterize.session;
  const std::optional<bool> smooth = args::bool_arg(args, "smooth");
  const std::optional<std::string> block = args::string_arg(args, "block");
  const std::optional<int64_t> material = args::int_arg(args, "material");
  const std::optional<size_t> index = shade_index(s, args);
  if (!index) return error(kOutOfRange);
  ColorGroup& group = s.groups[*index];

  std::optional<size_t> chosen;
  if (block) {
    core::TerrainProject* p = door.ctx.project_mut();
    if (!p) return app::mcp_busy();
    chosen = material_of_block(door, *p, *block, group.color);
    if (!chosen) return error(kPaletteFull);
  } else if (material) {
    const auto wanted = static_cast<uint64_t>(std::max<int64_t>(*material, 0));
    if (wanted >= door.ctx.project->materials.size()) return error("Material index out of range.");
    chosen = static_cast<size_t>(wanted);
  } else if (!smooth) {
    return error("Provide 'block' or 'material' (or 'smooth').");
  }
  if (chosen) group.material = chosen;
  if (smooth) group.smooth = *smooth;
  door.ctx.dirty = true;

  if (!chosen) {
    return app::mcp_ok("Shade " + std::to_string(*index) + ": smoothing " + (group.smooth ? "enabled" : "disabled") + ".");
  }
  const core::Material* m = material_at(door, chosen);
  return app::mcp_ok("Shade " + std::to_string(*index) + " (" + core::posterize::hex(group.color) + ") → material " +
                     std::to_string(*chosen) + " '" + (m ? m->name : std::string()) + "'" +
                     (group.smooth ? ", smoothed" : "") + ".");
}

// ---- preview ------------------------------------------------------------------------------------

// The picture resized exactly to width × height (alpha dropped), each pixel's group.
std::vector<size_t> pixel_groups(const McpPosterize& s, uint32_t width, uint32_t height) {
  const core::image::Rgb8Image resized = core::image::resize_triangle(core::posterize::drop_alpha(s.image), width, height);
  std::vector<Color> pixels(resized.pixel_count());
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = Color{resized.pixels[i * 3], resized.pixels[i * 3 + 1], resized.pixels[i * 3 + 2]};
  }
  return core::posterize::assign_pixels(pixels, s.groups);
}

McpReply mcp_posterize_preview(const AgentDoor& door, const Value& args) {
  const McpPosterize& s = *door.mcp_posterize.session;
  const uint32_t w = std::max<uint32_t>(s.image.width, 1);
  const uint32_t h = std::max<uint32_t>(s.image.height, 1);
  const auto size = static_cast<float>(args::row_int(args, "size"));
  const float r = std::min(size / static_cast<float>(std::max(w, h)), 1.0f);
  const auto side = [r](uint32_t n) {
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(static_cast<float>(n) * r)));
  };
  const uint32_t pw = side(w), ph = side(h);
  const std::optional<int64_t> isolated = args::int_arg(args, "index");

  const std::vector<size_t> groups = pixel_groups(s, pw, ph);
  std::vector<uint8_t> rgb(groups.size() * 3);
  for (size_t i = 0; i < groups.size(); ++i) {
    const size_t g = groups[i];
    Color c = g < s.groups.size() ? s.groups[g].color : kDimmed;
    if (isolated) c = *isolated >= 0 && static_cast<uint64_t>(*isolated) == g && g < s.groups.size() ? kIsolated : kDimmed;
    std::copy(c.begin(), c.end(), rgb.begin() + static_cast<ptrdiff_t>(i * 3));
  }
  Result<Bytes> png = io::image::encode_png_rgb8(pw, ph, ByteSpan(rgb));
  if (!png) return error("Cannot encode PNG: " + png.error().to_string());
  const std::string what = isolated ? "Zone " + std::to_string(*isolated) + " isolated (white)"
                                    : std::to_string(s.groups.size()) + " zones, group color";
  return std::vector<Value>{app::text_content(what + " — " + std::to_string(pw) + " × " + std::to_string(ph) + " px."),
                            app::image_content(std::vector<uint8_t>(png->begin(), png->end()))};
}

// ---- apply --------------------------------------------------------------------------------------

// The bytes the apply holds at once besides the project: the picture without alpha, the picture
// resized to the map (3 bytes a cell) and the undo copy of every tile.
bool apply_fits(const McpPosterize& s, uint64_t cells, const std::optional<core::planes::MemFigures>& figures) {
  uint64_t resized = 0, bytes = 0;
  if (__builtin_mul_overflow(cells, uint64_t{3}, &resized)) return false;
  if (__builtin_add_overflow(uint64_t{s.image.pixel_count()} * 3, resized, &bytes)) return false;
  if (__builtin_add_overflow(bytes, core::planes::plane_bytes(cells), &bytes)) return false;
  return bytes <= core::planes::usable_bytes(figures);
}

// Smoothing of the materials of smoothed shades; material changes are not part of the undo step.
void smooth_materials(const AgentDoor& door, const McpPosterize& s) {
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return;
  static const std::vector<std::string> kNoIds;
  const std::vector<std::string>& ids = door.block_provider ? door.block_provider->all_ids() : kNoIds;
  for (const ColorGroup& g : s.groups) {
    if (!g.smooth || !g.material || *g.material >= p->materials.size()) continue;
    core::Material& m = p->materials[*g.material];
    m.smooth = true;
    m.smooth_blocks.resize(m.blocks.size());
    for (size_t b = 0; b < m.blocks.size(); ++b) {
      if (m.smooth_blocks[b].empty()) m.smooth_blocks[b] = app::block_widgets::pick_cover_block(m.blocks[b].block, ids);
    }
    door.ctx.dirty = true;
  }
}

McpReply mcp_posterize_apply(const AgentDoor& door) {
  const McpPosterize& s = *door.mcp_posterize.session;
  const size_t skipped = unassigned(door, s.groups);
  if (skipped == s.groups.size()) return error("No shade has a material: use action 'assign'.");
  const uint64_t width = door.ctx.project->width, depth = door.ctx.project->depth;
  if (!apply_fits(s, width * depth, door.ctx.ram_status())) {
    return error(agent_texts().get("dialog.ram_low_body").str());
  }
  smooth_materials(door, s);

  // Each shade's surface byte; none keeps the cell. Checked now: the list may have shrunk.
  const size_t material_count = door.ctx.project->materials.size();
  std::vector<std::optional<uint8_t>> paint(s.groups.size());
  for (size_t g = 0; g < s.groups.size(); ++g) {
    const std::optional<size_t> m = s.groups[g].material;
    if (m && *m < material_count) paint[g] = static_cast<uint8_t>(std::min<size_t>(*m, 255));
  }
  uint64_t painted = 0;
  std::string lost;
  if (width != 0 && depth != 0) {
    // Only the resized picture is held (3 bytes a cell, as measured above): each cell finds its
    // shade as it is written.
    const core::image::Rgb8Image picture = core::image::resize_triangle(
        core::posterize::drop_alpha(s.image), static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
    TerrainEdit edit = TerrainEdit::begin(door, core::CellRect{0, 0, width - 1, depth - 1});
    core::TerrainProject* p = edit.project();
    if (!p) return app::mcp_busy();
    tbb::combinable<uint64_t> counts([] { return uint64_t{0}; });
    const Status rewritten = core::map_surface_par(*p, [&](uint64_t i, uint8_t surface) {
      const uint8_t* px = &picture.pixels[i * 3];
      const std::optional<uint8_t>& to = paint[core::posterize::nearest_group(Color{px[0], px[1], px[2]}, s.groups)];
      if (!to) return surface;
      ++counts.local();
      return *to;
    });
    painted = counts.combine(std::plus<>());
    lost = edit.finish();
    // Part of the map kept its surface: saying it was painted would hide it.
    if (!rewritten) return error("Posterization incomplete: " + rewritten.error().to_string());
  }
  return app::mcp_ok(with_losses("Posterization applied: " + std::to_string(painted) + " cells painted, " +
                                     std::to_string(skipped) + " shade(s) skipped.",
                                 lost));
}

// ---- the tools ----------------------------------------------------------------------------------

McpOutcome posterize(const AgentDoor& door, const Value& args) {
  const std::string action = args::row_text(args, "action");
  if (action == "open") return mcp_posterize_open(door, args);
  if (action == "close") {
    door.mcp_posterize.session.reset();
    return app::mcp_ok("Posterization session closed.");
  }
  static constexpr std::string_view kActions[] = {"set", "status", "candidates", "assign", "preview", "apply"};
  if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions)) {
    return error("Unknown action: " + action + " (open, set, status, candidates, assign, preview, apply, close)");
  }
  if (!door.mcp_posterize.session) return error(kNoSession);
  if (action == "set") return posterize_set(door, args);
  if (action == "status") return mcp_posterize_status(door);
  if (action == "candidates") return mcp_posterize_candidates(door, args);
  if (action == "assign") return posterize_assign(door, args);
  if (action == "preview") return mcp_posterize_preview(door, args);
  return mcp_posterize_apply(door);
}

// Shade i gets the i-th integer of the list (negative as 0), capped at the last material.
void assign_listed(const AgentDoor& door, McpPosterize& s, const Array& list) {
  const size_t count = door.ctx.project->materials.size();
  size_t shade = 0;
  for (const Value& v : list) {
    if (shade >= s.groups.size() || count == 0) break;
    if (!v.is_integer()) continue;
    const std::optional<int64_t> read = v.as_i64();  // none: above the signed range
    const int64_t wanted = read ? std::max<int64_t>(*read, 0) : INT64_MAX;
    s.groups[shade++].material = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(wanted), count - 1));
  }
}

// Each shade takes the material of its nearest block, made when the project has none.
std::optional<McpReply> assign_nearest(const AgentDoor& door, McpPosterize& s) {
  for (ColorGroup& g : s.groups) {
    Result<std::vector<std::string>> nearest = mcp_nearest_blocks(door, g.color, 1);
    if (const std::string* e = error_of(nearest)) return error(*e);
    const std::vector<std::string>& ids = *nearest;
    if (ids.empty()) continue;
    core::TerrainProject* p = door.ctx.project_mut();
    if (!p) return app::mcp_busy();
    g.material = material_of_block(door, *p, ids.front(), g.color);
    if (!g.material) return error(kPaletteFull);
  }
  return std::nullopt;
}

McpOutcome import_colormap(const AgentDoor& door, const Value& args) {
  Result<OpenArgs> open = read_open(args);
  if (const std::string* e = error_of(open)) return error(*e);
  if (std::optional<std::string> e = open_session(door, *open)) return error(*e);
  McpPosterize& s = *door.mcp_posterize.session;
  std::optional<McpReply> failed;
  if (const Value* list = args::lookup(args, "materials", args::ArgType::Array)) {
    assign_listed(door, s, list->as_array());
  } else {
    failed = assign_nearest(door, s);
  }
  McpReply reply = failed ? std::move(*failed) : mcp_posterize_apply(door);
  door.mcp_posterize.session.reset();
  return reply;
}

}  // namespace

namespace tools {

app::McpOutcome posterize(const app::AgentDoor& door, const core::json::Value& args) { return mcp::posterize(door, args); }
app::McpOutcome import_colormap(const app::AgentDoor& door, const core::json::Value& args) { return mcp::import_colormap(door, args); }

}  // namespace tools

}  // namespace quarrend::mcp

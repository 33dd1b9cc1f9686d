#include "app/windows/heightmap_import/heightmap_import_model.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/numeric.hpp"
#include "core/text/utf8.hpp"
#include "render/terrain/page_budget.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kMaxSide = 65536;
constexpr float kPreviewSide = 512.0f;

using io::heightmap::DecodedHeightmap;
using io::heightmap::TilePosition;

// Shifts the cells so that the smallest column and row are 0.
void normalise(std::vector<TilePosition>& positions) {
  if (positions.empty()) return;
  size_t c0 = positions[0].column, r0 = positions[0].row;
  for (const TilePosition& p : positions) {
    c0 = std::min(c0, p.column);
    r0 = std::min(r0, p.row);
  }
  for (TilePosition& p : positions) {
    p.column -= c0;
    p.row -= r0;
  }
}

}  // namespace

// ---- preview ----------------------------------------------------------------------------------

HeightmapPreview HeightmapPreview::reduce(const DecodedHeightmap& picture) {
  HeightmapPreview p;
  const size_t pw = std::max<size_t>(picture.width, 1), ph = std::max<size_t>(picture.height, 1);
  const float r = std::max(static_cast<float>(std::max(pw, ph)) / kPreviewSide, 1.0f);
  p.width = std::max<size_t>(1, core::saturating_cast<size_t>(std::floor(static_cast<float>(pw) / r)));
  p.height = std::max<size_t>(1, core::saturating_cast<size_t>(std::floor(static_cast<float>(ph) / r)));
  p.samples.resize(p.width * p.height, 0);
  if (picture.samples.size() < picture.width * picture.height || picture.samples.empty()) return p;
  for (size_t j = 0; j < p.height; ++j) {
    const size_t y = std::min(ph - 1, core::saturating_cast<size_t>(std::floor(static_cast<float>(j) * r)));
    for (size_t i = 0; i < p.width; ++i) {
      const size_t x = std::min(pw - 1, core::saturating_cast<size_t>(std::floor(static_cast<float>(i) * r)));
      p.samples[i + j * p.width] = picture.samples[x + y * picture.width];
    }
  }
  return p;
}

void heightmap_preview_image(std::span<uint8_t> rgba, std::span<const uint16_t> samples, uint16_t min, uint16_t max,
                             const HeightmapPreviewKey& key) {
  const float grey_span = static_cast<float>(std::max(int{max} - int{min}, 1));
  const float low = key.full_range ? 0.0f : static_cast<float>(min);
  const float span = std::max((key.full_range ? 65535.0f : static_cast<float>(max)) - low, 1.0f);
  const float h0 = key.pixel_min_height, dh = static_cast<float>(key.pixel_max_height - key.pixel_min_height);
  for (size_t i = 0; i < samples.size() && i * 4 + 3 < rgba.size(); ++i) {
    const float s = samples[i];
    const float g = std::clamp(std::max(s - static_cast<float>(min), 0.0f) / grey_span * 255.0f, 0.0f, 255.0f);
    const uint8_t grey = static_cast<uint8_t>(g);
    const float t = std::clamp((s - low) / span, 0.0f, 1.0f);
    const theme::Color32 c = files::water_tint({grey, grey, grey, 255}, static_cast<float>(key.sea_level) - (h0 + t * dh));
    rgba[i * 4] = c.r, rgba[i * 4 + 1] = c.g, rgba[i * 4 + 2] = c.b, rgba[i * 4 + 3] = c.a;
  }
}

core::image::Rgba8Image colour_heightmap_preview(const HeightmapPreview& p, uint16_t min, uint16_t max,
                                                 const HeightmapPreviewKey& key) {
  core::image::Rgba8Image image;
  image.width = static_cast<uint32_t>(p.width);
  image.height = static_cast<uint32_t>(p.height);
  image.pixels.resize(p.width * p.height * 4);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, p.height, 1), [&](const tbb::blocked_range<size_t>& rows) {
    for (size_t j = rows.begin(); j != rows.end(); ++j) {
      heightmap_preview_image(std::span(image.pixels).subspan(j * p.width * 4, p.width * 4),
                              std::span(p.samples).subspan(j * p.width, p.width), min, max, key);
    }
  });
  return image;
}

// ---- tiles ------------------------------------------------------------------------------------

void TileSet::auto_layout() {
  std::vector<std::string> names;
  names.reserve(tiles.size());
  for (const DecodedHeightmap& t : tiles) names.push_back(t.name);
  positions = io::heightmap::auto_tile_layout(names);
}

std::pair<size_t, size_t> TileSet::grid() const {
  if (positions.empty()) return {1, 1};
  size_t c = 0, r = 0;
  for (const TilePosition& p : positions) {
    c = std::max(c, p.column);
    r = std::max(r, p.row);
  }
  return {c + 1, r + 1};
}

void TileSet::flip_x() {
  const size_t columns = grid().first;
  for (TilePosition& p : positions) p.column = columns - 1 - p.column;
}

void TileSet::flip_y() {
  const size_t rows = grid().second;
  for (TilePosition& p : positions) p.row = rows - 1 - p.row;
}

bool TileSet::move_tile(size_t index, TilePosition target) {
  if (index >= positions.size() || positions[index] == target) return false;
  const TilePosition old = positions[index];
  for (TilePosition& p : positions) {
    if (p == target) p = old;
  }
  positions[index] = target;
  normalise(positions);
  return true;
}

size_t TileSet::max_overlap() const {
  if (tiles.empty()) return 0;
  const size_t side = std::min(tiles[0].width, tiles[0].height);
  return side == 0 ? 0 : side - 1;
}

TilePosition tile_cell_at(ImVec2 p, ImVec2 origin, ImVec2 step, size_t columns, size_t rows) {
  const auto axis = [](float at, float from, float by, size_t count) -> size_t {
    const float f = by > 0 ? std::floor((at - from) / by) : 0.0f;
    const float top = static_cast<float>(std::max<size_t>(count, 1) - 1);
    return static_cast<size_t>(std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, top));
  };
  return {axis(p.x, origin.x, step.x, columns), axis(p.y, origin.y, step.y, rows)};
}

// ---- dialog -----------------------------------------------------------------------------------

HeightmapImportDialog HeightmapImportDialog::single(std::filesystem::path path, DecodedHeightmap picture,
                                                    int16_t sea_level) {
  HeightmapImportDialog d;
  d.path = std::move(path);
  d.zone_width = picture.width;
  d.zone_length = picture.height;
  d.sea_level = sea_level;
  d.heightmap = std::make_shared<const DecodedHeightmap>(std::move(picture));
  return d;
}

HeightmapImportDialog HeightmapImportDialog::new_tiled(std::filesystem::path first_path,
                                                       std::vector<DecodedHeightmap> tiles, int16_t sea_level) {
  assert(!tiles.empty() && "a tiled import needs tiles");
  const DecodedHeightmap& first = tiles.front();
  HeightmapImportDialog d = single(std::move(first_path),
                                   DecodedHeightmap::from_raw(first.samples, first.width, first.height, first.name),
                                   sea_level);
  d.tiles = TileSet{};
  d.tiles->tiles = std::move(tiles);
  d.tiles->auto_layout();
  d.reassemble();
  return d;
}

void HeightmapImportDialog::reassemble() {
  if (!tiles) return;
  std::vector<io::heightmap::TileEntry> entries;
  const size_t n = std::min(tiles->tiles.size(), tiles->positions.size());
  for (size_t i = 0; i < n; ++i) {
    entries.push_back({&tiles->tiles[i], tiles->positions[i].column, tiles->positions[i].row});
  }
  if (entries.empty()) return;
  Result<DecodedHeightmap> joined = io::heightmap::assemble_tiles(entries, tiles->overlap, tiles->tiles[0].name);
  // Sizes are checked when the tiles are picked and the overlap is bounded by the form, so a
  // failure here leaves the last good picture in place rather than interrupting the user.
  if (!joined) return;
  zone_width = joined->width;
  zone_length = joined->height;
  heightmap = std::make_shared<const DecodedHeightmap>(std::move(*joined));
  preview.reset();
}

void HeightmapImportDialog::clamp_sea_level() {
  sea_level = std::clamp(sea_level, min_height, std::max(max_height, min_height));
}

Result<render::UiTexture> HeightmapImportDialog::preview_texture(render::UiTextureStore& store) {
  if (!heightmap) return Error::invalid_data("the import dialog holds no picture");
  if (!preview) {
    preview = HeightmapPreview::reduce(*heightmap);
    std::vector<uint8_t> black(preview->width * preview->height * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    QRN_TRY(render::UiTexture made, store.set(HeightmapPreview::kTextureName, static_cast<uint32_t>(preview->width),
                                              static_cast<uint32_t>(preview->height), black,
                                              render::TextureFilter::Linear));
    preview->texture = made;
  }
  const HeightmapPreviewKey want = preview_key();
  if (preview->key == want && preview->texture) return *preview->texture;
  const core::image::Rgba8Image image = colour_heightmap_preview(*preview, heightmap->min, heightmap->max, want);
  QRN_TRY(render::UiTexture made, store.set(HeightmapPreview::kTextureName, image.width, image.height, image.pixels,
                                            render::TextureFilter::Linear));
  preview->texture = made;
  preview->key = want;
  return made;
}

// ---- job plan ---------------------------------------------------------------------------------

std::string heightmap_import_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !utf8::is_valid(name)) return "heightmap.png";
  return name;
}

HeightmapImportPlan plan_heightmap_import(const HeightmapImportDialog& d, uint64_t project_width,
                                          uint64_t project_depth) {
  HeightmapImportPlan plan;
  plan.name = heightmap_import_name(d.path);
  io::heightmap::ResampleOptions& o = plan.options;
  o.pixel_min_height = d.pixel_min_height;
  o.pixel_max_height = d.pixel_max_height;
  o.min_height = d.min_height;
  o.max_height = d.max_height;
  o.full_range = d.full_range;
  if (d.in_zone) {
    plan.zone = std::pair{d.zone_x, d.zone_z};
    o.width = d.zone_width;
    o.height = d.zone_length;
    o.resize_project = false;
    plan.total = d.zone_length;
    return plan;
  }
  o.width = project_width;
  o.height = project_depth;
  o.resize_project = d.resize_project;
  const bool own = d.resize_project && d.heightmap;
  plan.total = own ? d.heightmap->height : project_depth;
  if (own) {
    o.width = d.heightmap->width;
    o.height = d.heightmap->height;
  }
  return plan;
}

Status check_heightmap_import(const HeightmapImportPlan& plan, const std::optional<core::planes::MemFigures>& memory) {
  const uint64_t w = plan.options.width, h = plan.options.height;
  if (w > kMaxSide || h > kMaxSide) {
    return Error::invalid_data("a target of " + std::to_string(w) + " × " + std::to_string(h) +
                               " cells exceeds 65536 a side");
  }
  if (!memory) return ok();
  const unsigned __int128 cells = static_cast<unsigned __int128>(w) * h;
  const unsigned __int128 need = cells * (plan.zone ? 4 : 4 + 9);
  if (need * 5 > static_cast<unsigned __int128>(memory->available) * 4) {
    return Error(ErrorKind::OutOfMemory, "the import needs more memory than is available");
  }
  // A whole-map import gives the map the picture's size, which the views must be able to show.
  if (!plan.zone && !render::terrain3d::view_fits(w, h, memory)) {
    return Error(ErrorKind::OutOfMemory, "the views cannot show a map of this size in the memory available");
  }
  return ok();
}

}  // namespace quarrend::app

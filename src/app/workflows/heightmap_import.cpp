#include "app/workflows/heightmap_import.hpp"

#include "core/text/utf8.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kMaxSide = 65536;

}  // namespace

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
  return ok();
}

}  // namespace quarrend::app

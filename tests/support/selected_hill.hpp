// A small map with a raised, selected block: what the selection tool's tests start from.
#pragma once

#include <memory>

#include "app/kit/shell/app_context.hpp"
#include "support/fake_app_host.hpp"

namespace quarrend::test {

// A 32² map at height 64 with a 3 × 3 hill of height 80 at (2..4, 2..4), fully selected.
inline app::AppContext context_with_selected_hill() {
  app::AppContext ctx;
  english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(32, 32).value()));
  auto mask = std::make_shared<core::SelectionMask>(32, 32);
  for (uint32_t z = 2; z <= 4; ++z) {
    for (uint32_t x = 2; x <= 4; ++x) {
      ctx.project->set_height_at(x + z * 32, 80.0f);
      mask->insert(x, z);
    }
  }
  ctx.selection.mask = mask;
  ++ctx.selection_revision;
  return ctx;
}

}  // namespace quarrend::test

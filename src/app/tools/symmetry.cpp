// Symmetry images: only the dab's own cell until the symmetry tool gives the mirrored ones.
#include "app/tools/symmetry.hpp"

namespace quarrend::app {

std::vector<SymmetryImage> SymmetryState::images(int64_t x, int64_t z, float rotation) const {
  return {SymmetryImage{x, z, rotation}};
}

}  // namespace quarrend::app

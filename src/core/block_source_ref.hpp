// One entry of the ordered block-source stack: which source, and whether it is switched on.
#pragma once

#include <string>

namespace quarrend::core {

struct SourceRef {
  std::string id;        // the source's identifier
  bool enabled = false;  // whether the source takes part in block appearance
  bool operator==(const SourceRef&) const = default;
};

}  // namespace quarrend::core

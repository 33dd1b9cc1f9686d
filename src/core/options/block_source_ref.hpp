// One entry of the ordered block-source stack: which source, and whether it is switched on.
// Stored as {"id": text, "enabled": boolean}, both keys required, in that order.
#pragma once

#include <string>
#include <string_view>

#include "core/codec/record.hpp"

namespace quarrend::core {

struct SourceRef {
  std::string id;        // the source's identifier
  bool enabled = false;  // whether the source takes part in block appearance

  static constexpr std::string_view kRecordName = "SourceRef";
  template <class F>
  static void fields(F&& f) {
    f("id", &SourceRef::id, rec::required);
    f("enabled", &SourceRef::enabled, rec::required);
  }
  friend bool operator==(const SourceRef&, const SourceRef&) = default;
};

}  // namespace quarrend::core

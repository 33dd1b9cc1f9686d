// Display names of block ids.
#include "app/panels/layers_editors/block_names.hpp"

#include "core/text/case.hpp"

namespace quarrend::app::layers_editors {

std::string block_friendly_name(std::string_view id) {
  std::string_view name = id;
  if (const size_t colon = id.find(':'); colon != std::string_view::npos) {
    name = id.substr(colon + 1);
    name = name.substr(0, name.find(':'));
  }
  name = name.substr(0, name.find('['));
  std::string out;
  out.reserve(name.size());
  size_t start = 0;
  while (true) {
    const size_t end = name.find('_', start);
    const std::string_view piece = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (start > 0) out += ' ';
    out += core::upper_first_unicode(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace quarrend::app::layers_editors

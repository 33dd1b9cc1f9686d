// Feeds arbitrary text to the blockstate and model readers of the jar import. A readable
// blockstate lists each model once; a readable model's elements hash to a 16-digit shape key and
// their texture references resolve without running away.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/jar/block_extract.hpp"

using namespace quarrend::io::block_extract;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<BlockstateJson> blockstate = read_blockstate(text)) {
    std::vector<std::string> list = model_list(*blockstate);
    std::sort(list.begin(), list.end());
    if (std::adjacent_find(list.begin(), list.end()) != list.end()) std::abort();
  }
  if (std::optional<ModelJson> model = read_model(text)) {
    (void)pick_texture(model->textures);
    if (model->elements && model->elements->is_array()) {
      const std::vector<Element> elements = parse_elements(model->elements->as_array());
      if (shape_key_of(elements).size() != 16) std::abort();
      for (const Element& e : elements) {
        for (const auto& [name, face] : e.faces) (void)deref_texture(model->textures, face.texture, 0);
      }
    }
  }
  return 0;
}

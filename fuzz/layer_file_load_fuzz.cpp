// Opens arbitrary bytes as a layer file, the way layer import and the library do (header alone,
// then the whole file). Nothing may crash or allocate beyond the caps; a file that loads must save
// to an image that loads again and saves to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_file.hpp"
#include "io/project_file/layer_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  const std::string path = fuzz::memory_file_holding(data, size);

  (void)io::read_layer_header(path);
  auto loaded = io::load_layer(path);
  if (!loaded) return 0;
  auto first = io::save_layer_to_bytes(*loaded);
  if (!first) return 0;  // e.g. a schematic that no save may write
  // The input has been read; the same memory file now holds the saved image.
  auto reloaded = io::load_layer(fuzz::memory_file_holding(first->data(), first->size()));
  if (!reloaded) std::abort();
  auto second = io::save_layer_to_bytes(*reloaded);
  if (!second || *second != *first) std::abort();
  return 0;
}

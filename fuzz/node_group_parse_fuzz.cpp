// Reads a node-group file from arbitrary bytes, as the library scan does for every file of its
// folder. A group that reads must write a file that reads back to the same text; reading never
// crashes, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/project_file/node_library.hpp"

using namespace quarrend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = io::node_library::parse_group(ByteSpan(data, size));
  if (!first) return 0;
  const std::string t1 = io::node_library::group_text(*first);
  auto again = io::node_library::parse_group(ByteSpan(reinterpret_cast<const uint8_t*>(t1.data()), t1.size()));
  if (!again || io::node_library::group_text(*again) != t1) std::abort();
  return 0;
}

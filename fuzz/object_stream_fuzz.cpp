// Feeds arbitrary bytes to the object-stream reader. Whatever it accepts is then read the way the
// world import reads it: every object viewed with its class chain, every field looked up, and
// every object read as a map and as a list, and the world walk run over the whole stream. None of
// it may crash, hang or take unbounded memory.
#include <cstdint>
#include <cstdlib>

#include "io/import/worldpainter/walk.hpp"

using namespace quarrend;
using namespace quarrend::io::worldpainter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = jser::parse(ByteSpan(data, size));
  if (!parsed) {
    if (parsed.error().message().find(" at byte ") == std::string::npos) std::abort();
    return 0;
  }
  const Handles handles(*parsed);
  for (ItemId id = 0; id < parsed->items.size(); ++id) {
    auto obj = handles.as_obj(id);
    if (!obj) continue;
    if (obj->chain().size() > jser::kMaxChain) std::abort();
    for (const jser::ClassDesc* d : obj->chain()) {
      for (const jser::Field& f : d->fields) {
        (void)obj->int_field(f.name);
        (void)obj->str_field(f.name);
        (void)obj->enum_field(f.name);
        (void)obj->array_field(f.name);
      }
    }
    for (const auto& [k, v] : read_map(*obj)) {
      if (k == kNoItem && v == kNoItem) std::abort();
    }
    for (ItemId e : read_list(*obj)) {
      if (e == kNoItem) std::abort();
    }
  }
  ProgressInner progress;
  (void)walk(*parsed, progress);
  return 0;
}

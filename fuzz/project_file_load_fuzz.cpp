// Opens arbitrary bytes as a whole project file, the way the headless export and the open thread
// do, and reads its preview. Nothing may crash, write outside the map or allocate beyond what the
// checked sizes allow; a file that opens must save and open again to the same file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/file.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"

namespace {

// One in-memory file reused by every run, reached through /proc like any path.
int memory_file() {
  static const int fd = memfd_create("project_file_load_fuzz", 0);
  if (fd < 0) std::abort();
  return fd;
}

std::string whole(const std::filesystem::path& path) {
  auto bytes = quarrend::core::read_whole_file(path, uint64_t{1} << 30);
  if (!bytes) std::abort();
  std::string s(bytes->begin(), bytes->end());
  if (s.size() >= 64) std::memset(s.data() + 56, 0, 8);  // the save time
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  const int fd = memory_file();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  (void)io::read_project_preview(path);
  // Maps of many regions are legitimate and only cost memory (the load checks it against the
  // machine's); keep runs small enough for the fuzzer's memory limit.
  auto header = io::decode_header(quarrend::ByteSpan(data, size));
  if (header && uint64_t{header->regions_x} * header->regions_z > 16) return 0;
  auto loaded = io::load_project(path, nullptr);
  if (!loaded) return 0;
  // Whatever opened is a consistent project: it saves, and the saved file opens and saves again
  // byte for byte.
  static const std::string dir = [] {
    char tmpl[] = "/tmp/project_file_load_fuzz.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl);
  }();
  auto first = io::save_project_atomic_with_progress(dir + "/a.quarrend", loaded->project, nullptr, std::nullopt);
  if (!first) std::abort();
  auto again = io::load_project(dir + "/a.quarrend", nullptr);
  if (!again) std::abort();
  auto second = io::save_project_atomic_with_progress(dir + "/b.quarrend", again->project, nullptr, std::nullopt);
  if (!second) std::abort();
  if (whole(dir + "/a.quarrend") != whole(dir + "/b.quarrend")) std::abort();
  return 0;
}

// Feeds arbitrary bytes as a ZIP archive in memory to the jar block listing, the jar import and the
// resource-pack copy, writing into a scratch data folder. Whatever the archive holds, nothing may
// crash or exhaust memory, and the jar's progress total is its id count with done never above it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/jar/jar_import.hpp"
#include "io/jar/resource_pack.hpp"

using namespace quarrend::io;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string folder = (std::filesystem::temp_directory_path() / "quarrend-jar-fuzz").string();
  std::filesystem::create_directories(folder);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarrend::Result<jar::Archive> archive = jar::Archive::open(jar::ReadSeek::memory(quarrend::Bytes(data, data + size)));
  if (!archive.has_value()) return 0;
  quarrend::Result<std::vector<std::string>> ids = jar::extract_block_ids(*archive);
  if (ids.has_value()) {
    if (ids->size() > 64) ids->resize(64);
    Progress progress;
    jar::import_jar_blocks_archive(*archive, "jar-fuzz", *ids, &progress);
    if (progress.done.load() > progress.total.load() || progress.total.load() != ids->size()) std::abort();
  }
  Progress progress;
  (void)resource_pack::import_pack_archive(*archive, "pack-fuzz", &progress);
  if (progress.done.load() > progress.total.load()) std::abort();
  return 0;
}

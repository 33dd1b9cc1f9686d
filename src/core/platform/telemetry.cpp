// Usage events, the install id, crash and warning reports and the GPU record they carry. The run
// markers are in telemetry_markers.cpp.
#include "core/platform/telemetry.hpp"

#include <openssl/evp.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/net/https.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/log.hpp"
#include "core/platform/thread_start.hpp"
#include "core/platform/version.hpp"
#include "core/platform/web.hpp"
#include "core/text/trim.hpp"

namespace quarrend::core::telemetry {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kLaunchLimit = 5s;
constexpr auto kReportLimit = 3s;

// The fields every event's data starts with.
nlohmann::json base_data(const std::string& id) {
  return {{"version", std::string(kVersion)}, {"os", "linux"}, {"arch", "x86_64"}, {"install_id", id}};
}

}  // namespace

// --- switch-off and opt-in -------------------------------------------------------------------

bool switched_off_by(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return false;
  const std::string_view v(value);
  if (v == "1") return true;
  if (v.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    // Setting bit 0x20 lowers an ASCII capital, so "TRUE" and "True" match; no byte other than the
    // two cases of a letter can give that letter.
    if (static_cast<char>(v[i] | 0x20) != "true"[i]) return false;
  }
  return true;
}

bool allowed() {
  return OPT_IN.load() && !switched_off_by("DO_NOT_TRACK") && !switched_off_by("QUARREND_NO_TELEMETRY");
}

// --- events and the install id ---------------------------------------------------------------

void spawn_launch_ping(bool opt_in) {
  // The store must come first, because allowed() reads OPT_IN.
  OPT_IN.store(opt_in);
  if (!allowed()) return;
  try {
    // The lambda captures nothing, so the detached thread does not depend on this call's stack.
    // The id is read there too, which keeps its file access off the caller's thread.
    threads::start_unjoined([] {
      const InstallId id = install_id();
      nlohmann::json data = base_data(id.id);
      data["first_launch"] = id.first_launch;
      post_event("app-launch", "/launch", data, kLaunchLimit);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the launch goes unreported, nothing else depends on it.
  }
}

std::string system_locale_name() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset and the next is tried, but a non-empty one settles the
    // answer: LC_ALL=C gives "unknown" even when LANG names a language.
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    // Drops the encoding and modifier: "fr_FR.UTF-8" becomes "fr_FR" and later "fr-FR", while
    // "C.UTF-8" becomes "C" and so "unknown".
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") return "unknown";
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
  }
  return "unknown";
}

std::string event_document(std::string_view name, std::string_view url, const nlohmann::json& data) {
  // nlohmann's objects keep their keys sorted by byte, which is the order the service expects.
  const nlohmann::json document = {
      {"type", "event"},
      {"payload",
       {{"website", std::string(web::kStatsSiteId)},
        {"hostname", std::string(web::kStatsHostname)},
        {"url", std::string(url)},
        {"name", std::string(name)},
        {"language", system_locale_name()},
        {"data", data}}}};
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw, and
  // texts such as an adapter name cut by record_adapter may end inside a character.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void post_event(std::string_view name, std::string_view url, const nlohmann::json& data,
                std::chrono::nanoseconds limit) {
  const net::Request request{
      web::host() + std::string(web::kStatsSendPath),
      {{"User-Agent", std::string(kProductName) + "/" + std::string(kVersion) + " (linux)"},
       {"Content-Type", "application/json"}},
      limit};
  const Result<net::Response> answer = net::post(request, event_document(name, url, data));
  if (!answer) log::info("[telemetry] " + std::string(name) + " skipped: " + answer.error().to_string());
}

namespace {

bool is_install_id(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Writes the low `bytes` bytes of value, lowest first, and moves `at` past them, so successive
// calls fill the buffer end to end: 0x1234 in two bytes gives 0x34, 0x12.
template <class T>
void put_le(unsigned char*& at, T value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    *at++ = static_cast<unsigned char>(value & 0xFF);
    value = static_cast<T>(value >> 8);
  }
}

}  // namespace

std::string random_id() {
  // Must equal the sum of the pieces below, 16 + 8 + 8 + 4 bytes, since the whole array is hashed.
  unsigned char input[36];
  unsigned char* at = input;
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  put_le(at, static_cast<unsigned __int128>(nanos > 0 ? nanos : 0), 16);
  uint64_t random = 0;
  // A failed or short read falls back to zero; the time, stack address and process id still go
  // into the hash.
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random = 0;
  put_le(at, random, 8);
  int local = 0;
  put_le(at, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&local)), 8);
  put_le(at, static_cast<uint32_t>(::getpid()), 4);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(input, sizeof input, digest, &digest_size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // Half of the 32-byte digest is used: 16 bytes give 32 digits, the length is_install_id demands.
  for (int i = 0; i < 16; ++i) {
    id.push_back(kHex[digest[i] >> 4]);
    id.push_back(kHex[digest[i] & 0xF]);
  }
  return id;
}

InstallId install_id() {
  const std::optional<fs::path> dir = app_dirs::app_data_dir();
  if (!dir) return {random_id(), true};
  const fs::path file = *dir / "install-id";
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string_view trimmed = trim_ascii(text);
      // Surrounding white space, such as a final newline, is tolerated. Any other content falls
      // through, and the file is overwritten with a new id that counts as a first launch.
      if (is_install_id(trimmed)) return {std::string(trimmed), false};
    }
  }
  InstallId made{random_id(), true};
  std::error_code ec;
  fs::create_directories(*dir, ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << made.id;
  return made;
}

// --- crash and warning reports ---------------------------------------------------------------

namespace {
std::mutex g_sender_mutex;
std::function<void(const Report&)> g_sender;  // guarded by g_sender_mutex
}  // namespace

// Takes three quarters of the memory, subtracts 1280 MiB and allows one slot per 31 MiB, held to
// 16 to 64. For 4 GiB: 3072 - 1280 = 1792 MiB, / 31 = 57 slots. For 2 GiB: 256 MiB gives 8, raised
// to 16. For 8 GiB: 4864 MiB gives 156, lowered to 64. Unknown memory counts as 64 before the cap
// applies.
uint64_t resident_slots(std::optional<uint64_t> vram_bytes, uint64_t slot_cap) {
  uint64_t by_memory = 64;
  if (vram_bytes && *vram_bytes != 0) {
    const double three_quarters = static_cast<double>(*vram_bytes) * 0.75;
    const uint64_t usable = three_quarters >= 18446744073709551615.0 ? UINT64_MAX
                            : three_quarters <= 0.0                  ? 0
                                                                     : static_cast<uint64_t>(three_quarters);
    constexpr uint64_t kReserved = 1280ull << 20;
    // The comparison keeps the unsigned subtraction from wrapping to a huge budget on small cards.
    const uint64_t spare = usable > kReserved ? usable - kReserved : 0;
    by_memory = std::clamp<uint64_t>(spare / 1048576 / 31, 16, 64);
  }
  // The cap may push the result below 16, and a cap of 0 still yields 1.
  return std::max<uint64_t>(std::min(by_memory, slot_cap), 1);
}

std::string clip(std::string_view text) {
  // Count scalar values by their lead bytes; cut only before a lead byte.
  size_t chars = 0, cut = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Reached once, at the lead byte of the 498th character, so exactly 497 characters lie before
    // the cut. A text of 500 stays whole; one of 501 becomes 497 plus three dots, again 500.
    if (chars == 497) cut = i;
    ++chars;
  }
  if (chars <= 500) return std::string(text);
  return std::string(text.substr(0, cut)) + "...";
}

// raw_backtrace is defined in crash_handler.cpp, beside the image ranges it reads.

nlohmann::json report_data(const Report& report, const std::string& install_id) {
  const GpuSnapshot gpu = gpu_snapshot();
  nlohmann::json data = base_data(install_id);
  data["thread"] = clip(report.thread);
  data["location"] = clip(report.location);
  data["reason"] = clip(report.reason);
  data["gpu"] = gpu.adapter ? clip(*gpu.adapter) : std::string("inconnu");
  // The shift turns bytes into whole MiB: 8589934592 gives "8192 Mo".
  data["vram"] = gpu.adapter && gpu.vram_bytes != 0 ? std::to_string(gpu.vram_bytes >> 20) + " Mo" : "inconnu";
  data["resident_slots"] = resident_slots(gpu.adapter ? std::optional(gpu.vram_bytes) : std::nullopt, gpu.slot_cap);
  data["quality_tier"] = gpu.max_tier;
  data["coarse_drop"] = gpu.coarse_drop;
  if (!report.backtrace.empty()) data["backtrace"] = clip(report.backtrace);
  return data;
}

void send_report(const Report& report) {
  std::function<void(const Report&)> sender;
  {
    // The sender is copied under the lock and called after its release, so it may itself call
    // set_report_sender without deadlock.
    std::lock_guard lock(g_sender_mutex);
    sender = g_sender;
  }
  if (sender) {
    sender(report);
    return;
  }
  // post_event does not ask for permission, so the test has to stand here. An installed sender has
  // already returned above and gets reports whatever the opt-in says.
  if (!allowed()) return;
  post_event(report.event, report.path, report_data(report, install_id().id), kReportLimit);
}

void set_report_sender(std::function<void(const Report&)> sender) {
  std::lock_guard lock(g_sender_mutex);
  g_sender = std::move(sender);
}

// --- the GPU record ---------------------------------------------------------------------------

namespace {

constexpr size_t kAdapterCapacity = 512;
char g_adapter[kAdapterCapacity];
std::atomic<bool> g_adapter_claimed{false};
// Set only after the text and memory size are in place. Readers test this flag, not
// g_adapter_claimed, which is already true while the text is still being copied.
std::atomic<bool> g_adapter_ready{false};
std::atomic<uint64_t> g_vram_bytes{0};
std::atomic<uint64_t> g_slot_cap{64};
std::atomic<uint32_t> g_coarse_drop{0};
std::atomic<uint8_t> g_max_tier{0};

}  // namespace

void record_adapter(std::string_view description, uint64_t vram_bytes) {
  // The exchange lets one caller through, so g_adapter has a single writer and needs no lock.
  if (g_adapter_claimed.exchange(true)) return;
  // Longer descriptions are cut to 511 bytes, leaving room for the terminating NUL.
  const size_t n = std::min(description.size(), kAdapterCapacity - 1);
  std::memcpy(g_adapter, description.data(), n);
  g_adapter[n] = '\0';
  g_vram_bytes.store(vram_bytes);
  // This release store pairs with the acquire loads in the readers: whoever sees true also sees
  // the complete text and its memory size.
  g_adapter_ready.store(true, std::memory_order_release);
}

void record_slot_cap(uint64_t cap) { g_slot_cap.store(cap); }
void record_coarse_drop(uint32_t levels) { g_coarse_drop.store(levels); }

void record_tier(uint8_t tier) {
  uint8_t seen = g_max_tier.load();
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored an
  // equal or higher tier; a plain store could lower the maximum.
  while (seen < tier && !g_max_tier.compare_exchange_weak(seen, tier)) {
  }
}

GpuSnapshot gpu_snapshot() {
  GpuSnapshot s;
  if (g_adapter_ready.load(std::memory_order_acquire)) {
    s.adapter = std::string(g_adapter);
    s.vram_bytes = g_vram_bytes.load();
  }
  // Each number is loaded separately, so a snapshot taken while the renderer writes may mix older
  // and newer values.
  s.slot_cap = g_slot_cap.load();
  s.coarse_drop = g_coarse_drop.load();
  s.max_tier = g_max_tier.load();
  return s;
}

GpuNumbers gpu_numbers() {
  const bool adapter = g_adapter_ready.load(std::memory_order_acquire);
  return {adapter ? g_vram_bytes.load() : 0, g_slot_cap.load(), g_coarse_drop.load(), g_max_tier.load()};
}

// The pointer stays valid for the whole run, as the buffer is static, and its text does not change
// once ready, barring the test reset.
const char* adapter_text() { return g_adapter_ready.load(std::memory_order_acquire) ? g_adapter : ""; }

void reset_gpu_record_for_tests() {
  // Readiness is withdrawn before the claim is released, so the old text is hidden before a new
  // record_adapter can overwrite it.
  g_adapter_ready.store(false);
  g_adapter_claimed.store(false);
  g_vram_bytes.store(0);
  g_slot_cap.store(64);
  g_coarse_drop.store(0);
  g_max_tier.store(0);
}

}  // namespace quarrend::core::telemetry

#include "core/platform/localization.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>
#include <toml++/toml.h>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/platform/localization_observer.hpp"
#include "core/platform/localization_tables.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::core::localization {
namespace {

// A translation file far beyond any real table is refused rather than read.
constexpr uint64_t kMaxTableBytes = 4u << 20;

std::mutex g_active_mutex;
std::optional<std::string> g_active_lang;

struct FlatEntry {
  uint32_t line;
  uint32_t column;
  std::string key;
  std::string text;
};

std::string value_text(const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  std::ostringstream out;
  node.visit([&out](const auto& value) { out << value; });
  return out.str();
}

void flatten(const toml::table& table, const std::string& prefix, std::vector<FlatEntry>& out) {
  for (const auto& [key, node] : table) {
    std::string flat = prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
    if (const auto* sub = node.as_table()) {
      flatten(*sub, flat, out);
      continue;
    }
    const auto& begin = node.source().begin;
    out.push_back({begin.line, begin.column, std::move(flat), value_text(node)});
  }
}

// Flattens a parsed document. toml++ iterates tables in key order, so entries are put back in
// document order first: a later duplicate flat key (a quoted "a.b" and a [a] table's b) wins.
Entries flatten_toml(const toml::table& root) {
  std::vector<FlatEntry> flat;
  flatten(root, "", flat);
  std::stable_sort(flat.begin(), flat.end(), [](const FlatEntry& a, const FlatEntry& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  Entries out;
  out.reserve(flat.size());
  for (auto& e : flat) out.insert_or_assign(std::move(e.key), std::move(e.text));
  return out;
}

// A code names a file inside the translations folder only; anything that could lead elsewhere
// (separators, "..", NUL) or is empty names no table.
bool is_plain_code(std::string_view code) {
  if (code.empty() || code == "." || code == "..") return false;
  return code.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A copy of the active code the crash handler can read: published after its bytes.
char g_active_text[64];
std::atomic<bool> g_active_text_set{false};

void set_active(const std::string& code) {
  std::lock_guard lock(g_active_mutex);
  g_active_lang = code;
  g_active_text_set.store(false, std::memory_order_release);
  if (code.size() < sizeof g_active_text) {
    std::memcpy(g_active_text, code.c_str(), code.size() + 1);
    g_active_text_set.store(true, std::memory_order_release);
  }
}

// Fills "{app_name}" and "{ext}"; only called on texts that hold a "{".
std::string fill_fixed(std::string_view text) {
  std::string out(text);
  auto replace_all = [&out](std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = out.find(from, at)) != std::string::npos) {
      out.replace(at, from.size(), to);
      at += to.size();
    }
  };
  replace_all("{app_name}", kAppName);
  replace_all("{ext}", kProjectExt);
  return out;
}

// A non-negative decimal index with an optional leading "+", below `count`.
std::optional<size_t> placeholder_index(std::string_view inner, size_t count) {
  if (!inner.empty() && inner.front() == '+') inner.remove_prefix(1);
  if (inner.empty()) return std::nullopt;
  size_t value = 0;
  for (char c : inner) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > count) return std::nullopt;  // already out of range; stop before overflowing
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  if (value >= count) return std::nullopt;
  return value;
}

// The look-up observer: read on every look-up without the lock (the common case, none installed,
// costs that load); called and replaced only under the lock, so a removed observer is never
// called after set_lookup_observer returned.
std::atomic<LookupObserver*> g_observer{nullptr};
std::mutex g_observer_mutex;

[[gnu::noinline]] void notify_observer(std::string_view lang, std::string_view key, LookupSource source) {
  std::lock_guard lock(g_observer_mutex);
  if (LookupObserver* observer = g_observer.load(std::memory_order_relaxed)) observer->looked_up(lang, key, source);
}

void observe(std::string_view lang, std::string_view key, LookupSource source) {
  if (g_observer.load(std::memory_order_relaxed) != nullptr) [[unlikely]] notify_observer(lang, key, source);
}

}  // namespace

LookupObserver* set_lookup_observer(LookupObserver* observer) {
  std::lock_guard lock(g_observer_mutex);
  return g_observer.exchange(observer, std::memory_order_relaxed);
}

std::span<const BuiltinTable> builtin_tables() { return kBuiltinTables; }

std::optional<std::string_view> builtin_table(std::string_view code) {
  for (const BuiltinTable& t : builtin_tables()) {
    if (t.code == code) return t.toml;
  }
  return std::nullopt;
}

Entries parse_toml_str(std::string_view text) {
  try {
    toml::table root = toml::parse(text);
    return flatten_toml(root);
  } catch (const toml::parse_error&) {
    return {};
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

// A table's text, parsed. The English text built into the program, which the data folder holds as
// its English table unless someone edited the file, is the table parsed once for the process: a
// start in English then copies it instead of parsing its thousand-odd entries again.
Entries parse_table(std::string_view text) {
  if (text == *builtin_table("en")) return en_data();
  return parse_toml_str(text);
}

}  // namespace

std::optional<Entries> load_from_appdata(std::string_view code) {
  if (!is_plain_code(code)) return std::nullopt;
  const auto dir = app_dirs::app_data_dir();
  if (!dir) return std::nullopt;
  const auto path = *dir / "translations" / (std::string(code) + ".toml");
  auto bytes = core::read_whole_file(path, kMaxTableBytes);
  if (!bytes) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!utf8::is_valid(text)) return std::nullopt;
  Entries entries = parse_table(text);
  if (entries.empty()) return std::nullopt;
  return entries;
}

const Entries& en_data() {
  static const Entries table = parse_toml_str(*builtin_table("en"));
  return table;
}

std::string system_language() {
  std::string locale;
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    std::string_view all(language);
    locale = std::string(all.substr(0, all.find(':')));
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!locale.empty()) break;
    if (const char* v = std::getenv(name); v && *v) locale = v;
  }
  return locale.substr(0, locale.find_first_of("_-"));
}

Locale Locale::from_data(std::string code, Entries entries) {
  set_active(code);
  return Locale{std::move(code), std::move(entries), std::string(kAppName), std::string(kProjectExt)};
}

Locale Locale::from_system() {
  std::string code = system_language();
  if (auto table = load_from_appdata(code)) return from_data(std::move(code), std::move(*table));
  if (code != "en") {
    if (auto table = load_from_appdata("en")) return from_data("en", std::move(*table));
  }
  return from_data("en", en_data());
}

Locale Locale::from_lang(std::string_view code) {
  if (auto table = load_from_appdata(code)) return from_data(std::string(code), std::move(*table));
  if (auto text = builtin_table(code)) return from_data(std::string(code), parse_table(*text));
  return from_system();
}

bool Locale::check_available(std::string_view code) {
  return builtin_table(code).has_value() || load_from_appdata(code).has_value();
}

std::vector<std::string> Locale::available_languages() {
  std::vector<std::string> codes;
  for (const BuiltinTable& t : builtin_tables()) codes.emplace_back(t.code);
  const auto dir = app_dirs::app_data_dir();
  if (!dir) return codes;
  std::error_code ec;
  std::filesystem::directory_iterator it(*dir / "translations", ec);
  if (ec) return codes;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (path.extension() != ".toml") continue;
    std::string stem = path.stem().string();
    if (stem.empty() || !utf8::is_valid(stem)) continue;
    if (std::find(codes.begin(), codes.end(), stem) == codes.end()) codes.push_back(std::move(stem));
  }
  return codes;
}

LocText Locale::get(std::string_view key) const {
  std::string_view text;
  if (auto it = entries.find(key); it != entries.end()) {
    text = it->second;
    observe(lang, key, LookupSource::Own);
  } else if (auto en = en_data().find(key); en != en_data().end()) {
    text = en->second;
    observe(lang, key, LookupSource::English);
  } else {
    observe(lang, key, LookupSource::Key);
    return key.find('{') == std::string_view::npos ? LocText::owned(std::string(key))
                                                   : LocText::owned(fill_fixed(key));
  }
  if (text.find('{') == std::string_view::npos) return LocText::borrowed(text);
  return LocText::owned(fill_fixed(text));
}

std::string Locale::getf(std::string_view key, std::span<const std::string_view> args) const {
  const LocText base = get(key);
  const std::string_view text = base.view();
  if (args.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 32);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      out.push_back(text[i++]);
      continue;
    }
    const size_t close = text.find('}', i + 1);
    const std::string_view inner =
        text.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
    if (close != std::string_view::npos) {
      if (auto index = placeholder_index(inner, args.size())) {
        out += args[*index];
        i = close + 1;
        continue;
      }
    }
    out.push_back('{');
    out += inner;
    if (close == std::string_view::npos) break;
    out.push_back('}');
    i = close + 1;
  }
  return out;
}

std::string fmt_loc(std::string_view text, std::span<const std::string_view> args) {
  std::string out(text);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string needle = "{" + std::to_string(i) + "}";
    size_t at = 0;
    while ((at = out.find(needle, at)) != std::string::npos) {
      out.replace(at, needle.size(), args[i]);
      at += args[i].size();
    }
  }
  return out;
}

std::optional<std::string> active_lang() {
  std::lock_guard lock(g_active_mutex);
  return g_active_lang;
}

const char* active_lang_text() { return g_active_text_set.load(std::memory_order_acquire) ? g_active_text : ""; }

Locale crash_locale() {
  // The lock is released before any table is built.
  std::optional<std::string> code = active_lang();
  if (!code) return Locale::from_system();
  return Locale::from_lang(*code);
}

}  // namespace quarrend::core::localization

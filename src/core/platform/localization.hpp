// Interface texts by key in the user's language: flat tables read from TOML, the built-in
// English, French, Spanish and German tables, the fall-back to English and then to the key, the
// placeholder rules, and the language of the system and of the last table built.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/platform/localization_tables.hpp"

namespace quarrend::core::localization {

// Hashing that lets a table be probed with a string_view, without building a std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Flattened table: "section.key" -> text.
using Entries = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// What "{app_name}" and "{ext}" stand for in every text.
inline constexpr std::string_view kAppName = "Quarrend";
inline constexpr std::string_view kProjectExt = ".quarrend";

// The four built-in tables in their fixed order: en, fr, es, de.
std::span<const BuiltinTable> builtin_tables();
// The TOML text of one built-in language, if there is one.
std::optional<std::string_view> builtin_table(std::string_view code);

// The text of a look-up: a view of the table's own text when nothing had to be replaced (no
// allocation), an owned text otherwise. A borrowed view lives as long as the Locale it came from
// (or, for English fall-backs, the process).
class LocText {
 public:
  static LocText borrowed(std::string_view text) { return LocText(text, {}, false); }
  static LocText owned(std::string text) { return LocText({}, std::move(text), true); }

  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool is_owned() const { return is_owned_; }
  friend bool operator==(const LocText& a, std::string_view b) { return a.view() == b; }

 private:
  LocText(std::string_view b, std::string o, bool is_owned) : borrowed_(b), owned_(std::move(o)), is_owned_(is_owned) {}
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

// One language's table. A plain value used from one thread at a time; build as many as needed.
struct Locale {
  std::string lang;       // language code of the table ("en", "fr", a user file's stem, ...)
  Entries entries;        // the table itself
  std::string app_name;   // always kAppName
  std::string ext;        // always kProjectExt

  // The system's language: the data folder's table for it, else the data folder's English
  // table, else the built-in English table.
  static Locale from_system();
  // A chosen language: the data folder's table, else the built-in one, else the system's.
  static Locale from_lang(std::string_view code);
  // True when the data folder has a usable table for the code, or it is a built-in language.
  static bool check_available(std::string_view code);
  // The built-in codes, then the stems of the translations folder's *.toml files.
  static std::vector<std::string> available_languages();
  // Wraps a table and records its code as the process's active language.
  static Locale from_data(std::string code, Entries entries);

  // The text of a key: this table, else English, else the key itself; "{app_name}" and "{ext}"
  // are filled in. Never fails.
  LocText get(std::string_view key) const;
  // get() with the positional placeholders {0}, {1}, ... filled from the arguments in one
  // left-to-right pass; unknown, named and out-of-range placeholders stay as written.
  std::string getf(std::string_view key, std::span<const std::string_view> args) const;
  std::string getf(std::string_view key, std::initializer_list<std::string_view> args) const {
    return getf(key, std::span<const std::string_view>(args.begin(), args.size()));
  }
};

// Replaces "{0}", then "{1}", ... in turn over the growing text (so a placeholder that an earlier
// argument brought in is replaced by a later round).
std::string fmt_loc(std::string_view text, std::span<const std::string_view> args);
inline std::string fmt_loc(std::string_view text, std::initializer_list<std::string_view> args) {
  return fmt_loc(text, std::span<const std::string_view>(args.begin(), args.size()));
}

// Parses a TOML document and flattens it; a document that does not parse gives an empty map.
Entries parse_toml_str(std::string_view text);
// The data folder's translations/{code}.toml, parsed; none without a data folder, when the file
// is missing, unreadable or too large, when it parses to nothing, or when the code could name
// something outside the translations folder.
std::optional<Entries> load_from_appdata(std::string_view code);

// The built-in English table, flattened once on first use and shared read-only by all threads.
const Entries& en_data();

// The system's language code: the first entry of LANGUAGE, else LC_ALL, else LC_MESSAGES, else
// LANG (unset and empty variables skipped), cut before the first "_" or "-".
std::string system_language();

// The same code as a NUL-terminated fixed text ("" before any), read without allocating or
// locking; for the crash handler.
const char* active_lang_text();

// A fresh Locale in the language last built anywhere in the process, else the system's.
// Callable from any thread (crash handler, workers); touches no one else's Locale.
Locale crash_locale();

// The language recorded by the last Locale built, if any.
std::optional<std::string> active_lang();

}  // namespace quarrend::core::localization

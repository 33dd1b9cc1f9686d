/*
 * Checks how texts are looked up, parsed and filled in, and how the language is picked from the
 * environment, against tables the tests write to a throwaway data folder. A Sandbox redirects that
 * folder and fixes the locale variables, so it has to exist before a Locale is built. Tests then
 * build a Locale with from_lang or from_system and compare what get and getf answer. The look-up
 * observer and the last language built are shared by the whole process, so tests that use them set
 * both up themselves.
 */
#include "core/platform/localization.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/kit/startup/data_folder.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/localization_observer.hpp"
#include "support/lookup_recorder.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::localization {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A data folder of its own, and a system language chosen by LANG alone.
struct Sandbox {
  // Clears the three variables that outrank LANG, so the machine's own settings can't decide a
  // test. Without an argument LANG is cleared too, and system_language() then gives an empty code.
  explicit Sandbox(std::optional<std::string> lang = std::nullopt)
      : xdg("XDG_DATA_HOME", tmp.path().string()),
        language("LANGUAGE", std::nullopt),
        lc_all("LC_ALL", std::nullopt),
        lc_messages("LC_MESSAGES", std::nullopt),
        lang_env("LANG", lang) {}
  std::filesystem::path translations() const { return tmp / "Quarrend" / "translations"; }
  // Creates the folder on demand: until the first call the data folder holds no tables and the
  // built-in ones answer.
  void write_table(const std::string& code, const std::string& text) const {
    std::filesystem::create_directories(translations());
    test::write_file(translations() / (code + ".toml"), text);
  }

  // Must stay the first member: the constructor takes its path for XDG_DATA_HOME, and members are
  // initialised in declaration order. Destruction runs in reverse, so the variables are dealt with
  // before the folder goes.
  TempDir tmp;
  ScopedEnv xdg, language, lc_all, lc_messages, lang_env;
};

TEST(Localization, ChosenLanguageThenEnglishThenKey) {
  Sandbox sandbox;
  const Locale en = Locale::from_lang("en");
  const Locale fr = Locale::from_lang("fr");
  EXPECT_EQ(en.get("menu.file"), "File");
  EXPECT_EQ(fr.get("menu.file"), "Fichier");
  EXPECT_EQ(fr.lang, "fr");
  EXPECT_EQ(fr.get("no.such_key"), "no.such_key");

  // A user's partial French table: its keys win, every other key shows the English text.
  sandbox.write_table("fr", "[menu]\nfile = \"Fichier (perso)\"\n");
  const Locale partial = Locale::from_lang("fr");
  // The user's table stands in for the built-in French one and is not merged with it, so a key it
  // leaves out goes straight to English. {0} stays in the text because get takes no arguments.
  EXPECT_EQ(partial.get("menu.file"), "Fichier (perso)");
  EXPECT_EQ(partial.get("crash.reason"), "Reason: {0}");
}

// The other languages may lag behind English (a missing key falls back to it), but they never
// carry a key English lacks: that would be a typo no look-up reaches.
TEST(Localization, BuiltInTablesParseAndHoldOnlyEnglishKeys) {
  const Entries& en = en_data();
  EXPECT_FALSE(en.empty());
  for (const BuiltinTable& t : builtin_tables()) {
    const Entries table = parse_toml_str(t.toml);
    // A table that fails to parse comes back empty, so this is also the syntax check.
    EXPECT_FALSE(table.empty()) << t.code;
    for (const auto& [key, text] : table) EXPECT_TRUE(en.count(key)) << t.code << " has " << key << ", English lacks it";
  }
  std::vector<std::string_view> codes;
  for (const BuiltinTable& t : builtin_tables()) codes.push_back(t.code);
  // The order matters as well as the content: available_languages() lists the built-in codes in
  // this same order.
  EXPECT_EQ(codes, (std::vector<std::string_view>{"en", "fr", "es", "de"}));
}

TEST(Localization, DiskFullTextInEveryBuiltInLanguage) {
  Sandbox sandbox;
  struct Case {
    const char* code;
    const char* text;
  };
  for (const Case& c : {Case{"en", "Disk full: no space left to write {0} ({1})"},
                        Case{"fr", "Disque plein : plus d'espace disponible pour écrire {0} ({1})"},
                        Case{"es", "Disco lleno: no queda espacio para escribir {0} ({1})"},
                        Case{"de", "Datenträger voll: kein Platz mehr zum Schreiben von {0} ({1})"}}) {
    // The numbered placeholders are part of the expected text, since only getf fills them. The
    // sandbox holds no tables, so these are the built-in texts.
    EXPECT_EQ(Locale::from_lang(c.code).get("error.disk_full"), c.text) << c.code;
  }
}

TEST(Localization, GetFillsAppNameAndExtensionAndBorrowsOtherwise) {
  Sandbox sandbox;
  // In t.both, get fills {app_name} and {ext} and leaves {0} and the unknown {other} as they
  // stand.
  sandbox.write_table("xx", "[t]\nplain = \"no braces\"\nfile = \"Saved as name{ext}\"\nboth = \"{app_name}/{ext}/{0}/{other}\"\n");
  const Locale loc = Locale::from_lang("xx");
  EXPECT_EQ(Locale::from_lang("en").get("crash.title"), "Quarrend — Crash report");
  EXPECT_EQ(loc.get("t.file"), "Saved as name.quarrend");
  EXPECT_EQ(loc.get("t.both"), "Quarrend/.quarrend/{0}/{other}");
  // With nothing to fill, the result refers to stored text instead of owning a copy, so it must
  // not be kept longer than that storage. One replacement is enough to make it owned.
  EXPECT_FALSE(loc.get("t.plain").is_owned());
  EXPECT_TRUE(loc.get("t.file").is_owned());
}

TEST(Localization, GetfPlaceholders) {
  Sandbox sandbox;
  sandbox.write_table("xx",
                      "[f]\n"
                      "two = \"{0} and {1}\"\n"
                      "spaced = \"{ 0} {x} {+0} {-0} {+} {1}\"\n"
                      "open = \"a {0\"\n"
                      "named = \"{app_name} {primary} {0}\"\n"
                      "again = \"{0}{0}\"\n");
  const Locale loc = Locale::from_lang("xx");
  struct Case {
    const char* key;
    std::vector<std::string_view> args;
    const char* want;
  };
  // A placeholder without a matching argument stays, and surplus arguments are ignored. In
  // f.spaced the index may carry a plus sign, so {+0} gives Z and {1} gives Y, while a space, a
  // minus sign, a letter or a lone plus leaves the braces untouched. An unclosed brace is plain
  // text.
  const Case cases[] = {
      {"f.two", {"A"}, "A and {1}"},
      {"f.two", {"A", "{0}"}, "A and {0}"},  // an argument's own text is not scanned again
      {"f.two", {}, "{0} and {1}"},
      {"f.spaced", {"Z", "Y"}, "{ 0} {x} Z {-0} {+} Y"},
      {"f.open", {"Z"}, "a {0"},
      {"f.named", {"Z"}, "Quarrend {primary} Z"},
      {"f.again", {"ab"}, "abab"},
      {"crash.reason", {"boom"}, "Reason: boom"},
      {"no.key", {"x"}, "no.key"},
  };
  for (const Case& c : cases) EXPECT_EQ(loc.getf(c.key, c.args), c.want) << c.key;
}

TEST(Localization, FmtLocReplacesRoundByRound) {
  // Unlike getf, each round scans the whole result so far: round 0 turns {0} into {1}, and round 1
  // turns that into b. Round 0 does not scan its own insertion again, so the last case ends with
  // {0}.
  EXPECT_EQ(fmt_loc("{0}", {"{1}", "b"}), "b");
  EXPECT_EQ(fmt_loc("{1}-{0}-{1}", {"x", "y"}), "y-x-y");
  EXPECT_EQ(fmt_loc("{0} {2}", {"a"}), "a {2}");
  EXPECT_EQ(fmt_loc("{0}", {"{0}"}), "{0}");
}

TEST(Localization, FlattensSectionsAndValues) {
  const Entries e = parse_toml_str(
      "bare = \"top\"\n"
      "[node]\nname = \"Node\"\n"
      "[node.op]\nunion = \"Union\"\n"
      "[misc]\ncount = 42\nflag = true\nescaped = \"tab\\there\"\n");
  EXPECT_EQ(e.at("bare"), "top");
  EXPECT_EQ(e.at("node.name"), "Node");
  EXPECT_EQ(e.at("node.op.union"), "Union");
  // Numbers and booleans are stored as their text, so every entry is a string.
  EXPECT_EQ(e.at("misc.count"), "42");
  EXPECT_EQ(e.at("misc.flag"), "true");
  // The table holds a backslash and a t, which the parser turns into one real tab.
  EXPECT_EQ(e.at("misc.escaped"), "tab\there");
  // A syntax error gives an empty table, not the part read before the error.
  EXPECT_TRUE(parse_toml_str("[broken\nkey = ").empty());
  // Two spellings of one flat key: the later one in the document wins.
  const Entries dup = parse_toml_str("\"a.b\" = \"first\"\n[a]\nb = \"second\"\n");
  EXPECT_EQ(dup.at("a.b"), "second");
}

TEST(Localization, SystemLanguageComesFromTheLocaleVariablesInOrder) {
  struct Case {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::string want;
  };
  // The first variable that is set and not empty wins, in the order of the struct's fields. Its
  // value is cut down to the language: fr_FR:en gives fr and pt-BR gives pt. The third row shows
  // that empty strings are passed over just like unset variables.
  const Case cases[] = {
      {"fr_FR:en", "de_DE.UTF-8", std::nullopt, "es_ES", "fr"},
      {std::nullopt, "pt-BR", "de", "es", "pt"},
      {"", "", "de_AT", "es", "de"},
      {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8", "de"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.lc_all), m("LC_MESSAGES", c.lc_messages), l("LANG", c.lang);
    EXPECT_EQ(system_language(), c.want);
  }
}

TEST(Localization, SystemLanguageUsesTheDataFolderTable) {
  Sandbox sandbox("de_DE.UTF-8");
  // Has to run before from_system, which takes its table from the data folder: this call is what
  // puts the German one there.
  ASSERT_TRUE(app::startup::init_app_dirs());
  const Locale de = Locale::from_system();
  EXPECT_EQ(de.lang, "de");
  EXPECT_EQ(de.get("menu.file"), "Datei");

  // Without any table for the language, English with the code "en".
  ScopedEnv it("LANG", "it_IT.UTF-8");
  // The environment is read again at each call, so the new LANG takes effect although the sandbox
  // was made with German.
  const Locale fallback = Locale::from_system();
  EXPECT_EQ(fallback.lang, "en");
  EXPECT_EQ(fallback.get("menu.file"), "File");
}

// The data folder's English table is the built-in text unless someone edited it: an unedited one
// gives the built-in table, an edited one its own texts, however small the edit.
TEST(Localization, DataFolderEnglishTableIsReadAsWritten) {
  const std::string builtin(*builtin_table("en"));
  const size_t file_at = builtin.find("file = \"File\"");
  // Stops here if the built-in wording changes, because replace() throws when its position is
  // npos.
  ASSERT_NE(file_at, std::string::npos);
  std::string edited = builtin;
  edited.replace(file_at, std::string("file = \"File\"").size(), "file = \"File (mine)\"");
  struct Case {
    const char* what;
    std::string text;
    const char* file_text;
  };
  const Case cases[] = {
      {"unedited", builtin, "File"},
      {"a comment added", builtin + "\n# mine\n", "File"},
      {"one text edited", edited, "File (mine)"},
  };
  for (const Case& c : cases) {
    // The C locale names no language of its own, yet en.toml is still read, as the edited row
    // shows.
    Sandbox sandbox("C.UTF-8");
    sandbox.write_table("en", c.text);
    const Locale en = Locale::from_system();
    EXPECT_EQ(en.lang, "en") << c.what;
    EXPECT_EQ(en.get("menu.file"), c.file_text) << c.what;
    // Neither a comment nor a changed text may add or lose a key.
    EXPECT_EQ(en.entries.size(), en_data().size()) << c.what;
    EXPECT_EQ(en.get("status.ready"), "Ready") << c.what;
  }
}

TEST(Localization, TranslationFileAddsALanguage) {
  Sandbox sandbox("es_ES");
  EXPECT_EQ(Locale::available_languages(), (std::vector<std::string>{"en", "fr", "es", "de"}));
  sandbox.write_table("it", "[menu]\nfile = \"File (it)\"\n");
  sandbox.write_table("fr", "[menu]\nfile = \"Fichier\"\n");  // already listed
  test::write_file(sandbox.translations() / "notes.txt", "not a table");
  // Built-in codes come first, then the names of further .toml files. fr.toml adds no second
  // entry, and notes.txt is ignored for its extension.
  EXPECT_EQ(Locale::available_languages(), (std::vector<std::string>{"en", "fr", "es", "de", "it"}));
  EXPECT_TRUE(Locale::check_available("it"));
  const Locale it = Locale::from_lang("it");
  EXPECT_EQ(it.lang, "it");
  EXPECT_EQ(it.get("menu.file"), "File (it)");

  // A broken table is still listed, but choosing it gives the system language.
  sandbox.write_table("it", "[menu\nfile = ");
  const std::vector<std::string> listed = Locale::available_languages();
  // Listing goes by file name alone; check_available also needs a table that parses.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "it"), listed.end());
  EXPECT_FALSE(Locale::check_available("it"));
  EXPECT_EQ(Locale::from_lang("it").lang, "en");  // no es.toml in this data folder: English
  EXPECT_FALSE(Locale::check_available("zz"));
  // German has no file in this folder, so the built-in table is enough to make it available,
  // whereas zz has neither.
  EXPECT_TRUE(Locale::check_available("de"));
}

TEST(Localization, CodesNeverLeaveTheTranslationsFolder) {
  Sandbox sandbox;
  // Lies one level above the translations folder, so "../secret" names a real, valid table and can
  // only be refused because of its code.
  test::write_file(sandbox.tmp / "Quarrend" / "secret.toml", "[menu]\nfile = \"outside\"\n");
  sandbox.write_table("ok", "[menu]\nfile = \"inside\"\n");
  // Shows that the folder is found, so the refusals below are due to the codes and not to a wrong
  // path.
  EXPECT_TRUE(load_from_appdata("ok").has_value());
  for (const char* code : {"../secret", "..", "", "a/b", "/etc/x"}) {
    EXPECT_FALSE(load_from_appdata(code).has_value()) << code;
  }
}

TEST(Localization, CrashLocaleFollowsTheLastTableBuilt) {
  Sandbox sandbox("de_DE");
  (void)Locale::from_lang("fr");
  // The system language here is German, so French can only come from the table built last.
  EXPECT_EQ(active_lang(), "fr");
  EXPECT_EQ(crash_locale().get("menu.file"), "Fichier");
  // Built on another thread too, without touching anyone's Locale.
  std::string from_worker;
  // join() comes before the comparison, so the worker has finished writing from_worker when it is
  // read.
  std::thread([&] { from_worker = crash_locale().lang; }).join();
  EXPECT_EQ(from_worker, "fr");
  (void)Locale::from_lang("es");
  EXPECT_EQ(crash_locale().lang, "es");
}

TEST(Localization, TheObserverSeesEachLookUpWithWhereItWasAnswered) {
  Sandbox sandbox;
  sandbox.write_table("xx", "[menu]\nfile = \"Datei (xx)\"\n");
  const Locale xx = Locale::from_lang("xx");
  using Source = LookupSource;
  using Answers = std::vector<std::pair<std::string, Source>>;
  {
    // Lives only inside this block, since its destruction is what removes the observer. xx is
    // built before it.
    test::LookupRecorder recorder;
    EXPECT_EQ(xx.get("menu.file"), "Datei (xx)");
    EXPECT_EQ(xx.get("menu.new"), "New");
    EXPECT_EQ(xx.getf("no.such_key", {"a"}), "no.such_key");
    EXPECT_EQ(Locale::from_lang("en").get("menu.file"), "File");
    const auto seen = recorder.seen();
    // menu.file is asked for twice but counts as one key with two answers, so four look-ups give
    // three entries.
    ASSERT_EQ(seen.size(), 3u);
    // Own is relative to the Locale asked: English answering from its own table is Own, and
    // English is used only when another language falls back to it.
    EXPECT_EQ(seen.at("menu.file").answers, (Answers{{"xx", Source::Own}, {"en", Source::Own}}));
    EXPECT_EQ(seen.at("menu.new").answers, (Answers{{"xx", Source::English}}));
    EXPECT_EQ(seen.at("no.such_key").answers, (Answers{{"xx", Source::Key}}));
  }
  // Removed with the recorder: nothing is seen any more, and a fresh one starts empty.
  (void)xx.get("menu.file");
  test::LookupRecorder later;
  EXPECT_TRUE(later.seen().empty());
}

// Worker threads look texts up while the observer comes and goes: every call it gets arrives
// between its installation and its removal, none after.
TEST(Localization, TheObserverIsNeverCalledOnceRemovedWhileWorkersLookUp) {
  Sandbox sandbox;
  const Locale fr = Locale::from_lang("fr");
  // The counters are atomic because the four workers call looked_up at the same time.
  struct Counting final : LookupObserver {
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0}, late{0};
    void looked_up(std::string_view, std::string_view, LookupSource) override {
      calls.fetch_add(1);
      if (removed.load()) late.fetch_add(1);
    }
  };
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    // The lambda holds references to fr and stop, which is sound because the workers are joined
    // before either is destroyed.
    workers.emplace_back([&] {
      while (!stop.load()) (void)fr.get("menu.file");
    });
  }
  for (int round = 0; round < 50; ++round) {
    // A new observer on the stack in each round: a call still running after its removal would
    // touch a dead object.
    Counting observer;
    EXPECT_EQ(set_lookup_observer(&observer), nullptr);
    while (observer.calls.load() < 10) std::this_thread::yield();
    // Returns the observer it replaces. It may only return once no call is in progress, which is
    // why removed is set after it and not before.
    EXPECT_EQ(set_lookup_observer(nullptr), &observer);
    observer.removed.store(true);
    // Gives a stray call time to show up while the workers keep looking texts up.
    for (int spin = 0; spin < 1000; ++spin) (void)fr.get("menu.file");
    EXPECT_EQ(observer.late.load(), 0) << round;
  }
  // Must come before the joins, or the workers would loop for ever.
  stop.store(true);
  for (std::thread& t : workers) t.join();
}

}  // namespace
}  // namespace quarrend::core::localization

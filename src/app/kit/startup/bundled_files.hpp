// Files built into the program: the About pages and release notes by language, and the example
// scripts (some installed into the data folder, all used when there is no data folder). Their
// texts are data/about/*.md, data/changelog/*.md and data/scripts/*.rhai (with the scripts' order
// and installed flags in data/scripts/examples.txt); cmake/embedded_data.cmake generates the
// sources that define the spans below.
#pragma once

#include <span>
#include <string_view>

namespace quarrend::app::startup {

// One built-in text file, named as it would be on disk ("en.md").
struct BundledFile {
  std::string_view name;
  std::string_view text;
};

// One example script; `installed` ones are written into the scripts folder when missing.
struct ExampleScript {
  std::string_view name;
  std::string_view text;
  bool installed;
};

// The About text in Markdown, "{code}.md" per language (en, fr).
extern const std::span<const BundledFile> BUNDLED_ABOUT;
// The release notes in Markdown, "{code}.md" per language (de, en, es, fr).
extern const std::span<const BundledFile> BUNDLED_CHANGELOGS;
// The six example scripts in their fixed order: raise_all, paint_by_altitude, normalize,
// paint_color_zone (installed), conway, cyclic (never installed).
extern const std::span<const ExampleScript> EXAMPLE_SCRIPTS;

}  // namespace quarrend::app::startup

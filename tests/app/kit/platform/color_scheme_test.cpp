#include "app/kit/platform/color_scheme.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace quarrend::app::platform {
namespace {

constexpr const char* kBusLibrary = "libgio-2.0.so.0";

bool bus_library_loaded() { return dlopen(kBusLibrary, RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Read as the process starts, after the libraries it is linked with are loaded and before any test
// reads the scheme.
const bool bus_library_loaded_at_start = bus_library_loaded();

TEST(ColorScheme, TheBusLibraryIsNotLoadedWithTheProgram) { EXPECT_FALSE(bus_library_loaded_at_start); }

// Without a session bus the theme's name alone decides, and the bus library is never needed (an
// icon drawn earlier in the process may have brought it, with the SVG library).
TEST(ColorScheme, WithoutASessionBusTheThemeNameDecides) {
  const bool loaded_before = bus_library_loaded();
  test::TempDir runtime;  // no "bus" socket in it
  test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt), dir("XDG_RUNTIME_DIR", runtime.path().string());
  struct Case {
    std::optional<std::string> theme;
    ColorScheme expected;
  };
  const Case cases[] = {
      {std::nullopt, ColorScheme::Unknown},
      {"Adwaita:dark", ColorScheme::Dark},
      {"Adwaita-dark", ColorScheme::Dark},
      {"Adwaita", ColorScheme::Unknown},
  };
  for (const Case& c : cases) {
    test::ScopedEnv theme("GTK_THEME", c.theme);
    EXPECT_EQ(read_color_scheme(), c.expected) << c.theme.value_or("(unset)");
  }
  EXPECT_EQ(bus_library_loaded(), loaded_before);
}

// A bus that cannot be reached loads the library at the read, fails there, and the theme's name
// decides as without a bus.
TEST(ColorScheme, AnUnreachableBusFallsBackToTheThemeName) {
  test::TempDir nowhere;
  test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (nowhere / "no_bus").string());
  test::ScopedEnv theme("GTK_THEME", "Adwaita:dark");
  EXPECT_EQ(read_color_scheme(), ColorScheme::Dark);
  EXPECT_TRUE(bus_library_loaded());
}

}  // namespace
}  // namespace quarrend::app::platform

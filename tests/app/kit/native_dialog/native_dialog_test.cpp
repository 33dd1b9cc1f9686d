#include "app/kit/native_dialog/native_dialog.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace quarrend::app::native_dialog {
namespace {

// A zenity of our own first on PATH: it records its arguments (NUL-separated), prints what the
// test puts in STUB_OUT and exits with STUB_STATUS.
class StubZenity : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(bin_ / "zenity",
                     "#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$STUB_ARGS\"\n"
                     "printf '%s' \"$STUB_OUT\"\n"
                     "exit \"${STUB_STATUS:-0}\"\n");
    std::filesystem::permissions(bin_ / "zenity", std::filesystem::perms::owner_all);
  }
  void answer(const std::string& out, int status) {
    out_.emplace("STUB_OUT", out);
    status_.emplace("STUB_STATUS", std::to_string(status));
  }
  std::vector<std::string> recorded() const {
    const std::string bytes = test::read_file(args_file_);
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\0') continue;
      out.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
    return out;
  }
  bool called() const { return std::filesystem::exists(args_file_); }

  test::TempDir bin_;
  test::TempDir scratch_;
  std::filesystem::path args_file_ = scratch_ / "args";
  test::ScopedEnv path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
  test::ScopedEnv display_{"DISPLAY", ":77"};
  test::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  test::ScopedEnv args_env_{"STUB_ARGS", args_file_.string()};
  std::optional<test::ScopedEnv> out_, status_;
};

const std::vector<FileFilter> kProject{{"Quarrend project", {"quarrend"}}};

TEST_F(StubZenity, OpenPickerGetsItsArgumentVectorAndOnePath) {
  answer("/maps/my island.quarrend\n", 0);
  EXPECT_EQ(pick_open_file("Open", kProject), std::filesystem::path("/maps/my island.quarrend"));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--file-selection", "--title=Open",
                                                  "--file-filter=Quarrend project | *.quarrend"}));
}

TEST_F(StubZenity, SeveralPathsOnePerLine) {
  answer("/a/one.schem\n/b/two words.schem\n", 0);
  EXPECT_EQ(pick_open_files("Add", {{"Schematic", {"schem", "bp"}}}),
            (std::vector<std::filesystem::path>{"/a/one.schem", "/b/two words.schem"}));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--file-selection", "--title=Add", "--multiple", "--separator=\n",
                                                  "--file-filter=Schematic | *.schem *.bp"}));
}

TEST_F(StubZenity, CancelGivesNothing) {
  answer("", 1);
  EXPECT_EQ(pick_open_file("Open", kProject), std::nullopt);
  EXPECT_TRUE(pick_open_files("Open", kProject).empty());
  EXPECT_EQ(pick_folder("Folder", "/maps"), std::nullopt);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--file-selection", "--directory", "--title=Folder", "--filename=/maps/"}));
}

TEST_F(StubZenity, SaveProposesANameInTheStartingFolder) {
  answer("/maps/terrain.quarrend\n", 0);
  EXPECT_EQ(pick_save_file("Save As", kProject, "terrain.quarrend", "/maps"),
            std::filesystem::path("/maps/terrain.quarrend"));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
                                                  "--filename=/maps/terrain.quarrend",
                                                  "--file-filter=Quarrend project | *.quarrend"}));
}

TEST_F(StubZenity, OddTextsArriveAsOneArgumentEach) {
  const std::string title = "-rf \"quoted\" $(touch x) 'single' ; | & spaces";
  const std::string body = "--help\nsecond line <b>not markup</b>";
  answer("", 1);
  (void)ask(title, body, {"-x", "Two words"}, BoxLevel::Error);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--question", "--switch", "--no-markup", "--title=" + title,
                                                  "--text=" + body, "--icon-name=dialog-error", "--extra-button=-x",
                                                  "--extra-button=Two words"}));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(StubZenity, ButtonClickedToldFromAClosedBox) {
  const std::vector<std::string> buttons{"Save and restart", "Restart without saving"};
  answer("Restart without saving\n", 1);
  EXPECT_EQ(ask("Graphics card problem", "text", buttons, BoxLevel::Error), 1u);
  answer("Save and restart\n", 1);
  EXPECT_EQ(ask("Graphics card problem", "text", buttons, BoxLevel::Error), 0u);
  answer("", 1);
  EXPECT_EQ(ask("Graphics card problem", "text", buttons, BoxLevel::Error), std::nullopt) << "closed";
  answer("", 255);
  EXPECT_EQ(ask("Only", "text", {"OK"}, BoxLevel::Info), std::nullopt);
}

TEST_F(StubZenity, WithoutZenityOrWithoutADisplayEverythingIsCancelled) {
  {
    test::TempDir empty;
    test::ScopedEnv no_zenity("PATH", empty.path().string());
    answer("/x.quarrend\n", 0);
    EXPECT_EQ(pick_open_file("Open", kProject), std::nullopt);
    EXPECT_EQ(ask("t", "b", {"A", "B"}, BoxLevel::Info), std::nullopt);
  }
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  answer("/x.quarrend\n", 0);
  EXPECT_EQ(pick_open_file("Open", kProject), std::nullopt);
  EXPECT_EQ(pick_save_file("Save", kProject, "terrain.quarrend", {}), std::nullopt);
  EXPECT_EQ(ask("t", "b", {"A"}, BoxLevel::Info), std::nullopt);
  EXPECT_FALSE(called()) << "nothing is started without a display";
}

}  // namespace
}  // namespace quarrend::app::native_dialog

/*
 * Checks how Settings loads, keeps and saves its JSON file, and how shortcut bindings and dock
 * indexes turn into text. Constructing a Settings loads the given path at once, so tests put the
 * file in place first, or construct first when they want the defaults. The fixture gives each test
 * its own temporary folder and collects log lines, which is where load and save errors show up.
 * Saving is checked through the bytes on disk or by loading them into a second Settings.
 */
#include "app/settings.h"

#include "platform/core/log.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The file a first start saves, byte for byte.
const char* const defaultFile = R"({
 "recent": [],
 "painter": {
  "mode":"3D-2D"
 },
 "interface": {
  "project": {
   "parent":"bottom",
   "group":0,
   "order":0
  },
  "layers": {
   "parent":"right",
   "group":0,
   "order":0
  },
  "layers_prop": {
   "parent":"right",
   "group":1,
   "order":0
  },
  "texture_set": {
   "parent":"bottom",
   "group":1,
   "order":0
  },
  "node_view3d": {
   "parent":"right",
   "group":0,
   "order":0
  },
  "node_view": {
   "parent":"right",
   "group":0,
   "order":0
  },
  "node_prop": {
   "parent":"right",
   "group":1,
   "order":0
  },
  "mesh_prop": {
   "parent":"right",
   "group":0,
   "order":0
  },
  "weights": {
   "root": [
    1,
    5,
    1
   ],
   "mid": [
    3,
    1
   ],
   "left": [
    1
   ],
   "right": [
    0.5,
    1,
    1
   ],
   "bottom": [
    4,
    1
   ]
  }
 },
 "rendering": {
  "showSky":true,
  "blurSky":true
 }
})";

class SettingsTest : public ::testing::Test {
  protected:
    // The two paths below are built from `tmp`, and members are initialised in declaration order,
    // so it has to stay first.
    TempDir                  tmp;
    fs::path                 dir  = tmp.path();
    fs::path                 file = dir / "settings.json";
    std::vector<std::string> log;

    void SetUp() override {
      // The callback holds `this`, so TearDown has to take it away before the fixture and its
      // `log` are destroyed.
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* text) { log.emplace_back(text); });
    }
    void TearDown() override { Tempest::Log::setOutputCallback(nullptr); }

    // Replaces the whole content. The temporary stream closes at the end of the statement, so the
    // text is in the file before the next call.
    void put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // Gives an empty string when the file cannot be opened.
    std::string read() const {
      std::ifstream     in(file, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }

    // Loading drops recent paths that do not exist, so an entry that should survive a reload needs
    // a real folder.
    fs::path makeProject(const char* name) {
      const fs::path p = dir / name;
      fs::create_directories(p);
      return p;
    }
};

}

TEST_F(SettingsTest, FirstStartHasDefaultsAndSavesTheDefaultFile) {
  Settings s(file);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(fs::exists(file)) << "loading never writes";
  EXPECT_EQ(&Settings::instance(), &s);

  EXPECT_TRUE(s.recent.empty());
  // The modes are numbers here and texts in the file: 0 is "3D-2D", 1 is "3D" and 2 is "2D".
  EXPECT_EQ(s.painterMode, 0);
  EXPECT_TRUE(s.showSky());
  EXPECT_TRUE(s.blurSky());
  // Docks are addressed by index: 2 is layers_prop and 0 is project, the order that the DockNames
  // test lists.
  EXPECT_EQ(s.dock(2).parent, Settings::Right);
  EXPECT_EQ(s.dock(2).group, 1u);
  EXPECT_EQ(s.dock(0).parent, Settings::Bottom);

  s.save();
  EXPECT_EQ(read(), defaultFile);
  EXPECT_TRUE(log.empty());
}

TEST_F(SettingsTest, SavedValuesLoadBack) {
  const fs::path a = makeProject("a");
  // The quotes and the backslash have to be escaped in the JSON and restored on loading.
  const fs::path b = makeProject("b \"quoted\" \\ name");
  {
    Settings s(file);
    // Setting docks and weights does not write the file, as WhichSettersSaveAndEmit shows. The
    // calls after them do, and they save the whole state, so the order here carries these values
    // to disk.
    s.setDock(3, Settings::Left, 2, 7);
    s.setWeights({2, 3, 4}, {});
    s.setSideWeights({0.25f}, Settings::Bottom);
    s.addRecent(a);
    s.addRecent(b);
    s.setPainterMode(2);
    s.setBlurSky(false);
  }
  Settings s(file);
  // The path added last comes first.
  EXPECT_EQ(s.recent, (std::vector<fs::path>{b, a}));
  EXPECT_EQ(s.painterMode, 2);
  EXPECT_TRUE(s.showSky());
  EXPECT_FALSE(s.blurSky());
  EXPECT_EQ(s.dock(3).parent, Settings::Left);
  EXPECT_EQ(s.dock(3).group, 2u);
  EXPECT_EQ(s.dock(3).order, 7u);
  EXPECT_EQ(s.rootWeights(), (std::vector<float>{2, 3, 4}));
  // A saved empty list loads as empty and does not fall back to the default {3, 1}.
  EXPECT_TRUE(s.midWeights().empty());
  EXPECT_EQ(s.bottomWeights(), (std::vector<float>{0.25f}));
  EXPECT_EQ(s.rightWeights(), (std::vector<float>{0.5f, 1, 1}));
}

TEST_F(SettingsTest, ReadingRules) {
  const fs::path kept = makeProject("kept");
  // Each entry breaks one rule in an otherwise valid file: a missing folder and a number among the
  // recent paths, an unknown side, a group out of range, numbers of the wrong kind, and weight
  // lists that are absent, empty or no array. None of this counts as a parse error, so the log
  // stays empty.
  put(R"({
 "recent": [")" +
      kept.string() + R"(", ")" + (dir / "gone").string() + R"(", 5],
 "painter": {"mode":"3D"},
 "interface": {
  "project": {"parent":"top", "group":9, "order":4},
  "layers": {"group":3},
  "texture_set": {"parent":"left", "group":"2", "order":-1},
  "weights": {"root":[1,"x",2], "left":7, "right":[]}
 },
 "rendering": {"showSky":true}
})");
  Settings s(file);
  EXPECT_TRUE(log.empty()) << log.front();

  EXPECT_EQ(s.recent, std::vector<fs::path>{kept}) << "paths that no longer exist are dropped";
  EXPECT_EQ(s.painterMode, 1);

  const Settings::Dock project = s.dock(0);
  EXPECT_EQ(project.parent, Settings::Right) << "an unknown side is right";
  EXPECT_EQ(project.group, 0u) << "a group of 8 or more is 0";
  // A rejected group does not affect its neighbours: the order 4 beside it is kept.
  EXPECT_EQ(project.order, 4u);
  EXPECT_EQ(s.dock(1).parent, Settings::Right) << "no parent is right";
  EXPECT_EQ(s.dock(1).group, 3u);
  EXPECT_EQ(s.dock(3).parent, Settings::Left);
  EXPECT_EQ(s.dock(3).group, 0u) << "not an unsigned number";
  EXPECT_EQ(s.dock(3).order, 0u);
  EXPECT_EQ(s.dock(2).group, 1u) << "absent docks keep their defaults";

  // A value that is not a number becomes 0 and keeps its place, so the list still has three
  // entries.
  EXPECT_EQ(s.rootWeights(), (std::vector<float>{1, 0, 2}));
  EXPECT_TRUE(s.midWeights().empty()) << "a missing key empties its list";
  EXPECT_TRUE(s.leftWeights().empty()) << "not an array";
  EXPECT_TRUE(s.rightWeights().empty());
  EXPECT_TRUE(s.bottomWeights().empty());

  EXPECT_TRUE(s.showSky());
  EXPECT_FALSE(s.blurSky()) << "absent inside \"rendering\" means false";
}

TEST_F(SettingsTest, PainterModeTexts) {
  const std::pair<const char*, int> cases[] = {{"3D-2D", 0}, {"3D", 1}, {"2D", 2}, {"2d", 2}, {"", 2}};
  put(R"({"painter":{"mode":"2D"}})");
  for(const auto& [text, expected] : cases) {
    // Start from mode 2 so that texts that do not match show that they leave it.
    Settings s(file);
    // This setter saves, so the file with the text under test has to be written after it and
    // before load().
    s.setPainterMode(2);
    put(std::string(R"({"painter":{"mode":")") + text + "\"}}");
    s.load();
    EXPECT_EQ(s.painterMode, expected) << text;
  }
}

TEST_F(SettingsTest, WithoutWeightsOrRenderingTheDefaultsStay) {
  // A missing "weights" or "rendering" object leaves its defaults alone, unlike ReadingRules,
  // where the object is present and a key missing inside it gives an empty list or false.
  put(R"({"interface":{"layers":{"parent":"left"}}, "painter":{}})");
  Settings s(file);
  EXPECT_EQ(s.dock(1).parent, Settings::Left);
  EXPECT_EQ(s.rootWeights(), (std::vector<float>{1, 5, 1}));
  EXPECT_EQ(s.midWeights(), (std::vector<float>{3, 1}));
  EXPECT_TRUE(s.showSky());
  EXPECT_TRUE(s.blurSky());
  EXPECT_EQ(s.painterMode, 0);
}

TEST_F(SettingsTest, MalformedFileKeepsDefaults) {
  // The text ends inside the array, so parsing fails as a whole.
  put(R"({"recent": [)");
  Settings s(file);
  EXPECT_TRUE(s.recent.empty());
  EXPECT_EQ(s.rootWeights(), (std::vector<float>{1, 5, 1}));
  ASSERT_EQ(log.size(), 1u);
  // rfind(prefix, 0) looks at position 0 alone, which makes it a starts-with check; the rest of
  // the message is free to vary.
  EXPECT_EQ(log[0].rfind("node-json parse error: ", 0), 0u) << log[0];
}

TEST_F(SettingsTest, MalformedFileIsKeptAsideBeforeTheFirstSave) {
  // The comma before the closing brace makes this invalid JSON, although the values before it are
  // readable.
  const std::string bad = R"({"recent": ["/a"], "painter": {"mode": "2D"},})";
  put(bad);
  const fs::path kept = dir / "settings.json.bad";
  {
    Settings s(file);
    EXPECT_FALSE(fs::exists(kept)) << "loading never writes";
    // The first save copies the unreadable file to the .bad name and then replaces it, so the
    // user's text is not lost.
    s.setPainterMode(1);
    std::ifstream     in(kept, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), bad);
    EXPECT_NE(read().find("\"3D\""), std::string::npos) << read();

    // Kept once: later saves leave the copy alone.
    put(bad + "changed");
    // The file now differs from the copy, so a second copy would show up in the comparison below.
    s.setPainterMode(2);
    std::ifstream     again(kept, std::ios::binary);
    std::stringstream ss2;
    ss2 << again.rdbuf();
    EXPECT_EQ(ss2.str(), bad);
  }

  // While the copy cannot be made, the file is not replaced.
  fs::remove(kept);
  // A folder under the copy's name blocks the copy.
  fs::create_directory(kept);
  put(bad);
  // Earlier entries are cleared, but loading the bad file logs one more before the failed save
  // does, hence back() below.
  log.clear();
  Settings s(file);
  s.setPainterMode(1);
  EXPECT_EQ(read(), bad);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("unable to save global settings file: ", 0), 0u) << log.back();
}

TEST_F(SettingsTest, ErrorsWhileLookingForFilesAreLoggedNotThrown) {
  // A symbolic link pointing at itself cannot be tested for existence (ELOOP).
  fs::create_symlink("settings.json", file);
  {
    // The pointer lets the construction stand inside EXPECT_NO_THROW while the object stays usable
    // afterwards.
    std::unique_ptr<Settings> s;
    EXPECT_NO_THROW(s = std::make_unique<Settings>(file));
    EXPECT_TRUE(s->recent.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("unable to load global settings file: ", 0), 0u) << log[0];
  }
  // Removes the link itself; fs::remove does not follow it.
  fs::remove(file);
  log.clear();
}

// A recent entry that cannot be looked at (a symbolic-link loop, a name longer than the
// system takes) drops out of the list alone: everything else in the file loads, and the next
// save keeps it.
TEST_F(SettingsTest, UnreadableRecentEntriesAreSkippedAlone) {
  const fs::path first  = makeProject("first");
  const fs::path second = makeProject("second");
  const fs::path loop   = dir / "loop";
  fs::create_symlink("loop", loop);
  // 5000 characters is beyond the usual limit of 255 for one file name, so even asking whether the
  // path exists gives an error.
  const fs::path tooLong = dir / std::string(5000, 'n');

  std::string text = defaultFile;
  // Replaces the first match only. The ASSERT leaves just this lambda, not the test, when the text
  // is not found.
  auto        swap = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  swap(R"("recent": [])", R"("recent": [")" + first.string() + R"(", ")" + loop.string() + R"(", ")" +
                              tooLong.string() + R"(", ")" + second.string() + R"("])");
  swap(R"("mode":"3D-2D")", R"("mode":"2D")");
  swap(R"("blurSky":true)", R"("blurSky":false)");
  // The first dock with parent "bottom" and group 0 is project, which is dock 0 in the checks
  // below.
  swap(R"("parent":"bottom",
   "group":0,)",
       R"("parent":"left",
   "group":5,)");
  put(text);

  // Used on the first load and again after saving, so what was skipped must not have cost any
  // other value. The two good entries keep their order from the file.
  auto expectLoaded = [&](const Settings& s) {
    EXPECT_EQ(s.recent, (std::vector<fs::path>{first, second}));
    EXPECT_EQ(s.painterMode, 2);
    EXPECT_FALSE(s.blurSky());
    EXPECT_TRUE(s.showSky());
    EXPECT_EQ(s.dock(0).parent, Settings::Left);
    EXPECT_EQ(s.dock(0).group, 5u);
    EXPECT_EQ(s.rightWeights(), (std::vector<float>{0.5f, 1, 1}));
  };
  {
    Settings s(file);
    expectLoaded(s);
    // One line for each skipped entry, in file order.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("recent project skipped: " + loop.string(), 0), 0u) << log[0];
    // Comparing four of the 5000 letters is enough for a prefix check, and substr keeps a failure
    // message short.
    EXPECT_EQ(log[1].rfind("recent project skipped: " + (dir / "nnnn").string(), 0), 0u) << log[1].substr(0, 80);
    s.save();
  }
  Settings again(file);
  expectLoaded(again);
}

TEST_F(SettingsTest, WhichSettersSaveAndEmit) {
  Settings s(file);
  int      emitted = 0;
  s.renderingChanged.connect([&] { ++emitted; });
  int shortcuts = 0;
  s.shortcutsChanged.connect([&] { ++shortcuts; });

  struct Case {
      const char*           name;
      std::function<void()> call;
      bool                  saves;
      int                   emits;
  };
  // The rows share one Settings, so their order matters: the "same flag" rows rely on the defaults
  // being true and have to come before the rows that set the flags to false. Docks and weights
  // change without saving, while the painter mode saves even when it stays the same.
  const Case cases[] = {
      {"same sky flag", [&] { s.setShowSky(true); }, false, 0},
      {"same blur flag", [&] { s.setBlurSky(true); }, false, 0},
      {"dock", [&] { s.setDock(0, Settings::Left, 1, 1); }, false, 0},
      {"weights", [&] { s.setWeights({1}, {1}); }, false, 0},
      {"side weights", [&] { s.setSideWeights({1}, Settings::Left); }, false, 0},
      {"unknown side", [&] { s.setSideWeights({1}, 3); }, false, 0},
      {"sky flag", [&] { s.setShowSky(false); }, true, 1},
      {"blur flag", [&] { s.setBlurSky(false); }, true, 1},
      {"same painter mode", [&] { s.setPainterMode(0); }, true, 0},
      {"recent", [&] { s.addRecent(dir / "p"); }, true, 0},
  };
  for(const auto& c : cases) {
    // With the file removed before each call, its presence afterwards shows that this very call
    // saved.
    fs::remove(file);
    emitted = 0;
    c.call();
    EXPECT_EQ(fs::exists(file), c.saves) << c.name;
    EXPECT_EQ(emitted, c.emits) << c.name;
  }
  EXPECT_EQ(shortcuts, 0);

  // The rendering signal fires after the value is saved.
  fs::remove(file);
  s.renderingChanged.connect([&] { EXPECT_TRUE(fs::exists(file)); });
  // The table left this flag false, so setting it to true is a real change and emits.
  s.setShowSky(true);
}

TEST_F(SettingsTest, RecentMovesToTheFrontAndKeepsSixteen) {
  Settings s(file);
  // Afterwards p15 is at the front and p0 at the end. The folders need not exist, since addRecent
  // does not look for them.
  for(int i = 0; i < 16; ++i)
    s.addRecent(dir / ("p" + std::to_string(i)));
  ASSERT_EQ(s.recent.size(), 16u);

  // An entry already in the list moves and is not doubled, so nothing drops out.
  s.addRecent(dir / "p3");
  EXPECT_EQ(s.recent.size(), 16u);
  EXPECT_EQ(s.recent.front(), dir / "p3");
  EXPECT_EQ(std::count(s.recent.begin(), s.recent.end(), dir / "p3"), 1);

  // A seventeenth path pushes out the last one, which is still p0.
  s.addRecent(dir / "p16");
  EXPECT_EQ(s.recent.size(), 16u);
  EXPECT_EQ(s.recent.front(), dir / "p16");
  EXPECT_EQ(std::count(s.recent.begin(), s.recent.end(), dir / "p0"), 0) << "the oldest is dropped";
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndLogs) {
  // Constructed before the file exists: "previous" is not JSON, and loading it would add a parse
  // error to the log, where just one line is expected.
  Settings s(file);
  put("previous");

  struct rlimit old = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again. 100 bytes is far less than
  // the settings text, which makes writing it fail partway.
  small.rlim_cur      = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Passing the limit raises SIGXFSZ, which by default ends the process; when it is ignored, the
  // write returns an error instead. Limit and signal apply to the whole process, so both are
  // restored before the checks.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  s.setPainterMode(1);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(read(), "previous");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("unable to save global settings file: ", 0), 0u) << log[0];
  size_t files = 0;
  // The one file expected is the old settings file.
  for([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
    ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST(Shortcuts, DefaultBindingsAndTheirTexts) {
  const char* const expected[SA_Count] = {"Ctrl + Z", "Ctrl + Y", "Ctrl + N", "Ctrl + O", "Ctrl + S", "Ctrl + E",
                                          "B",        "E",        "F",        "1",        "2",        "3",
                                          "4",        "5",        "6",        "7",        "8"};
  const TempDir     tmp;
  // The folder does not exist, so there is nothing to load and the bindings are the defaults.
  Settings          s(tmp / "no-such-folder" / "settings.json");
  for(size_t i = 0; i < SA_Count; ++i)
    EXPECT_EQ(shortcutText(s.shortcuts[i]), expected[i]) << shortcutLabel(i);
  EXPECT_EQ(s.shortcuts[SA_Undo], 0x4908);
  EXPECT_EQ(s.shortcuts[SA_ViewEmmission], 0x5200);
  EXPECT_EQ(shortcutLabel(SA_ViewEmmission), "View Emmission");
  // SA_Count is one past the last action and gets a placeholder instead of a label.
  EXPECT_EQ(shortcutLabel(SA_Count), "?");
}

TEST(Shortcuts, TextOfAnyBinding) {
  // The high byte is the key: 0x30 is A, so 0x41 is 17 letters on, R; digits start at 0x4A, so
  // 0x53 is 9. The low byte holds the modifiers: 1 is Shift, 2 is Alt, 4 and 8 are both Ctrl.
  // Without a key the text is the modifier alone, with no trailing plus.
  const std::pair<uint16_t, const char*> cases[] = {
      {0x0000, ""},
      {0x0503, "Alt + Shift + "}, // key code 5 has no character
      {0x4A00, "0"},
      {0x5300, "9"},
      {0x3000, "A"},
      {0x4904, "Ctrl + Z"},
      {0x490C, "Ctrl + Z"}, // both control bits still say Ctrl once
      {0x410F, "Ctrl + Alt + Shift + R"},
      {0x0001, "Shift"},
  };
  for(const auto& [binding, text] : cases)
    EXPECT_EQ(shortcutText(binding), text) << std::hex << binding;
}

TEST(Settings, DockNames) {
  // These names are also the keys under "interface" in the saved file, so changing one would lose
  // the dock positions users have stored.
  const char* const names[] = {"project",     "layers",    "layers_prop", "texture_set",
                               "node_view3d", "node_view", "node_prop",   "mesh_prop"};
  for(size_t i = 0; i < Settings::DockCount; ++i)
    EXPECT_EQ(dockName(i), names[i]);
  // An index past the last dock gives an empty name.
  EXPECT_EQ(dockName(8), "");
}

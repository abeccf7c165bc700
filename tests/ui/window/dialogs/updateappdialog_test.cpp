/*
 * Drives the update dialog with JSON answers and checks what it shows, which answers it refuses
 * and what its buttons hand to the shell. The fixture routes shell calls into a recorder, so a
 * click on Update leaves its address in a list instead of opening it. Tests that click first load
 * an answer with setUpdateInfo, then run the dialog with the click as a callback.
 */
#include "tests/paint/logcapture.h"
#include "tests/ui/window/dialogs/modalfixture.h"

#include "app/shellservices.h"
#include "platform/os/shell.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "ui/window/dialogs/updateappdialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tempest;

namespace {

class RecordingShell final : public Shell {
  public:
    bool open(const std::string& target) override {
      opened.push_back(target);
      return true;
    }
    std::filesystem::path documentsDir() const override { return {}; }

    std::vector<std::string> opened;
};

struct UpdateAppDialogTest : ::testing::Test {
    UiTest::Harness h;
    RecordingShell  shell;
    // Declared after the shell it refers to, so it is built later and destroyed first.
    ShellOverride   route{shell};

    UpdateAppDialogTest() { h.window.resize(1200, 800); }
};

TEST_F(UpdateAppDialogTest, ShowsWhatTheDataHolds) {
  struct Case {
      const char* answer;
      const char* title;
      const char* description;
      const char* url;
  };
  // Missing fields and fields of the wrong type read as empty without spoiling the rest: a title
  // of 7 gives "", while the description "x" is kept.
  const Case cases[] = {
      {R"({"data":{"title":"Zorva 1.4","description":"Faster bakes","url":"https://z.example/r"}})", "Zorva 1.4",
       "Faster bakes", "https://z.example/r"},
      {R"({"data":{"url":"https://z.example/r"},"status":1})", "", "", "https://z.example/r"},
      {R"({"data":{"title":7,"description":"x"}})", "", "x", ""},
      {R"({"data":{}})", "", "", ""},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    UpdateAppDialog d;
    EXPECT_TRUE(d.setUpdateInfo(c.answer));
    EXPECT_EQ(d.title().text(), c.title);
    EXPECT_EQ(d.description().text(), c.description);
    EXPECT_EQ(d.url(), c.url);
    EXPECT_EQ(d.size(), Size(500, 200));
  }
}

TEST_F(UpdateAppDialogTest, AnswersWithoutDataAreRefused) {
  // The last two show that "data" must hold an object: a string or an array is refused, though an
  // empty object is accepted.
  for(const char* answer : {"[]", "{}", "not json", "", R"({"data":"x"})", R"({"data":[1]})"}) {
    SCOPED_TRACE(answer);
    UpdateAppDialog d;
    EXPECT_FALSE(d.setUpdateInfo(answer));
  }
}

TEST_F(UpdateAppDialogTest, ShowForLogsAnswersItCannotShow) {
  for(const char* answer : {"[]", "{}", "not json"}) {
    SCOPED_TRACE(answer);
    ZorvaTest::LogCapture log;
    UpdateAppDialog::showFor(answer);
    EXPECT_TRUE(log.has("[D] unable to parse update info"));
    EXPECT_EQ(h.window.overlaysCount(), 0u);
  }
}

TEST_F(UpdateAppDialogTest, UpdateOpensTheAddressLaterDoesNot) {
  struct Case {
      const char*              button;
      std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"Update", {"https://z.example/r?utm_source=windows"}},
      {"Later", {}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The recorder outlives each case: without this, the address from Update would still be listed
    // when Later expects none.
    shell.opened.clear();
    UpdateAppDialog d;
    ASSERT_TRUE(d.setUpdateInfo(R"({"data":{"url":"https://z.example/r"}})"));
    // The std::string makes == compare the characters rather than two pointers.
    UiTest::execWith(
        d, [&] { UiTest::clickOn(h, std::string(c.button) == "Update" ? d.updateButton() : d.laterButton()); });
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(shell.opened, c.opened);
  }
}

TEST_F(UpdateAppDialogTest, UpdateWithoutAnAddressOnlyCloses) {
  UpdateAppDialog d;
  // An answer without a url is still accepted, so the click must not pass on even a bare
  // "?utm_source=windows".
  ASSERT_TRUE(d.setUpdateInfo(R"({"data":{"title":"New"}})"));
  UiTest::execWith(d, [&] { UiTest::clickOn(h, d.updateButton()); });
  EXPECT_TRUE(shell.opened.empty());
}

}

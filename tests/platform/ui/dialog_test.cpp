#include "uifixture.h"

#include "platform/ui/dialog.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/systemapi.h"

#include <gtest/gtest.h>

using namespace Tempest;

namespace {

class Dialogs : public ::testing::Test, public UiTest::Harness {
  public:
    // Runs fn at the start of every modal loop, through posted work as a test script would.
    template<class F>
    void script(F&& fn) {
      id = SystemApi::onModalLoopStarted().connect([this, fn](ModalLoop&) { Application::post(fn); });
    }
    ~Dialogs() override { SystemApi::onModalLoopStarted().disconnect(id); }

  private:
    Signal<void(ModalLoop&)>::Id id = 0;
};

class Question : public Dialog {
  public:
    bool stayOpen = false;
    int  asked    = 0;

  protected:
    void closeEvent(CloseEvent& e) override {
      ++asked;
      if(stayOpen)
        e.accept();
    }
};

}

TEST_F(Dialogs, ModalDialogCentresItselfAndKeepsInputFromTheTreeBelow) {
  auto& canvas = probe(window, "canvas", {0, 0, 400, 300});
  canvas.acceptPress = true;
  Shortcut save(canvas, Event::M_Command, Event::K_S);
  int      saved = 0;
  save.onActivated.connect([&] { ++saved; });

  Question q;
  q.setSizeHint(100, 50);
  script([&] {
    EXPECT_EQ(q.rect(), (Rect{150, 125, 100, 50}));
    EXPECT_TRUE(q.hasFocus());
    input.click({10, 10});
    input.key(Event::K_S, Event::M_Ctrl);
    input.key(Event::K_ESCAPE);
  });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.asked, 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(window.overlaysCount(), 0u);
  EXPECT_EQ(q.owner(), nullptr);
  input.click({10, 10});
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Dialogs, AcceptedCloseEventKeepsTheDialogOpen) {
  Question q;
  q.stayOpen = true;
  q.resize(50, 50);
  script([&] {
    input.key(Event::K_ESCAPE);
    EXPECT_TRUE(q.isOpen());
    q.close();
  });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.asked, 1);
  EXPECT_FALSE(q.isOpen());
}

TEST_F(Dialogs, PopupClosesOnAPressOutside) {
  Question popup;
  popup.setPopup(true);
  popup.setGeometry(10, 10, 50, 50);
  auto& inside = probe(popup, "inside", {0, 0, 50, 50});
  inside.acceptPress = true;
  script([&] {
    input.click({20, 20});
    EXPECT_TRUE(popup.isOpen());
    input.click({300, 200});
  });
  popup.exec();
  EXPECT_EQ(log, (UiTest::EventLog{"inside:down 10,10", "inside:up 10,10"}));
  EXPECT_EQ(popup.asked, 1);
}

TEST_F(Dialogs, NestedDialogsAndExitFromTheInnerOneEndsBoth) {
  Question outer, inner;
  outer.resize(100, 100);
  inner.resize(50, 50);
  int loops = 0;
  script([&] {
    if(++loops == 1)
      inner.exec();
    else
      SystemApi::exit();
  });
  EXPECT_EQ(outer.exec(), -1);
  EXPECT_EQ(loops, 2);
  EXPECT_FALSE(inner.isOpen());
  EXPECT_EQ(app.exec(), 0);
}

TEST(Dialog, WithoutAWindowExecReturnsAtOnce) {
  ManualClock clock;
  Application app(&clock);
  Dialog      d;
  EXPECT_EQ(d.exec(), -1);
  EXPECT_EQ(d.owner(), nullptr);
}

TEST_F(Dialogs, TheWindowGoingAwayDuringExecHandsTheDialogBack) {
  auto*    second = new Window(200, 200);
  Question q;
  q.resize(20, 20);
  script([&] { delete second; });
  EXPECT_EQ(q.exec(), 0);
  EXPECT_EQ(q.owner(), nullptr);
}

/*
 * Drives a texture slot in a headless window and compares the value it ends up holding with the
 * signals it sends on the way. The fixture places the slot, opens its second row and records
 * values and previews in one ordered log, so tests can check the sequence as well as the content.
 * Modal choosers are handled by a script or callback set up before the click that opens them; the
 * checks after that click see the finished result. Setters called from code are expected to stay
 * silent, so a log entry stands for an edit.
 */
#include "app/foundation/itemstorage.h"
#include "designer/type.h"
#include "headless.h"
#include "itemfixture.h"
#include "ui/widgets/parameterwidget.h"

#include "platform/ui/checkbox.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/enabletoggle.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/textureselection.h"
#include "ui/widgets/widgetheader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;
using ZorvaTest::ModalScript;
using ZorvaTest::ProjectItems;

namespace {

// One colour preview as sent. The flag is 1 in the preview that restores a slot holding an image
// and 0 in the one that restores a plain colour.
struct Preview {
    Vec4    color;
    int32_t flag;
};

class TextureSlot : public ::testing::Test {
  protected:
    Headless                 ui;
    ProjectItems             items;
    // Entries read "value 3", "value 3 final" or "preview 0", in the order sent. Clearing this log
    // leaves `previews` as it is.
    std::vector<std::string> log;
    std::vector<Preview>     previews;

    TextureSelection& make(TextureSelection* s) {
      auto& slot = ui.place(s, 0, 0, 400, 80);
      // This index comes back as the signal's first argument, hence the 3 in every expected "value
      // 3".
      slot.setSlotIndex(3);
      // Expanded, so that the second row takes clicks.
      ui.click(slot.header());
      EXPECT_TRUE(slot.secondRow().isVisible());
      // Connected after the click on the header, so nothing sent while the slot is set up reaches
      // the log.
      slot.onValueChanged.connect(
          [this](uint64_t i, bool f) { log.push_back("value " + std::to_string(i) + (f ? " final" : "")); });
      slot.onColorPreview.connect([this](uint64_t, const Vec4& c, int32_t flag) {
        previews.push_back({c, flag});
        log.push_back("preview " + std::to_string(flag));
      });
      return slot;
    }

    // The dialog open above the window.
    ColorChooserDialog& chooser() {
      // Call this only while a dialog is open: without an overlay the count minus one is no index.
      // The cast to a reference throws if the overlay holds something else.
      auto& top = ui.window.overlay(ui.window.overlaysCount() - 1);
      return dynamic_cast<ColorChooserDialog&>(top.widget(0));
    }
};

TEST_F(TextureSlot, ColoursAreCappedAtOne) {
  auto& slot = make(new TextureSelection("Base", false));
  // Red 1.5 and alpha 2 both become 1, while 0.2 and 0.3 pass unchanged. The button text leaves
  // alpha out.
  slot.setColor(Vec4{1.5f, 0.2f, 0.3f, 2});
  EXPECT_EQ(slot.color(), (Vec4{1, 0.2f, 0.3f, 1}));
  EXPECT_FALSE(slot.hasTexture());
  EXPECT_EQ(slot.selectorButton().shownText(), "RGB=(1, 0.2, 0.3)");
  EXPECT_TRUE(log.empty());
}

TEST_F(TextureSlot, CancellingTheChooserRestoresThePreviousState) {
  items.openUserProject();
  auto& slot = make(new TextureSelection("Base", false));
  slot.setTexture(items.item("user:images/wood.png"));
  const Vec4  old = slot.color();
  ModalScript script({[&] {
    auto& dlg = chooser();
    // Two changes, so that at least two previews are sent and the last one can be told apart as
    // the restoring one. Previewing a colour takes the image off the slot for the time being.
    dlg.setHsv(0.3f, 1, 1);
    dlg.setHsv(0.6f, 0.5f, 1);
    EXPECT_FALSE(slot.hasTexture());
    dlg.requestClose();
  }});
  ui.click(slot.selectorButton());
  EXPECT_EQ(script.started(), 1u);
  ASSERT_GE(previews.size(), 2u);
  // Whoever followed the previews must be brought back too, so the final preview carries the old
  // colour and the image flag.
  EXPECT_EQ(previews.back().color, old);
  EXPECT_EQ(previews.back().flag, 1);
  EXPECT_EQ(slot.texture(), items.item("user:images/wood.png"));
  EXPECT_TRUE(slot.hasTexture());
  EXPECT_EQ(slot.color(), old);
  // Searching backwards from position 0 matches only at the start, so this asks that no line
  // begins with "value".
  for(const auto& line : log)
    EXPECT_EQ(line.rfind("value", 0), std::string::npos) << line;
}

TEST_F(TextureSlot, AcceptingRestoresFirstThenCommits) {
  auto& slot = make(new TextureSelection("Base", false));
  slot.setColor(Vec4{0.1f, 0.1f, 0.1f, 1});
  ModalScript script({[&] {
    chooser().setHsv(0, 1, 1);
    // Drops the preview of the new colour, leaving only what the OK button causes.
    log.clear();
    ui.click(chooser().okButton());
  }});
  ui.click(slot.selectorButton());
  EXPECT_EQ(script.started(), 1u);
  // The old colour is previewed again before the new one is committed, so the value arrives over
  // the state from before the dialog. Hue 0 at full saturation and value is the red expected
  // below.
  EXPECT_EQ(log, (std::vector<std::string>{"preview 0", "value 3 final"}));
  EXPECT_EQ(previews.back().color, (Vec4{0.1f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(slot.color(), (Vec4{1, 0, 0, 1}));
}

TEST_F(TextureSlot, ASlotDestroyedWhileTheChooserRunsIsLeftAlone) {
  auto*       slot = &make(new TextureSelection("Base", false));
  ModalScript script({[&] {
    // The slot goes while its own click is still being handled. The pointer dangles from here on,
    // so the checks use only the fixture's records.
    ui.window.removeWidget(slot);
    chooser().setHsv(0.5f, 1, 1);
    ui.click(chooser().okButton());
  }});
  ui.click(slot->selectorButton());
  EXPECT_EQ(script.started(), 1u);
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(TextureSlot, ScalarSlotsUseTheSliderAndIgnoreTheSelector) {
  auto& slot = make(new TextureSelection(uint8_t(3)));
  ASSERT_NE(slot.valueSlider(), nullptr);
  EXPECT_FALSE(slot.selectorButton().isVisible());
  EXPECT_EQ(slot.normalFormatBox(), nullptr);
  slot.setTexture(ProjectItem());
  // Calls the slider's signal directly as an unfinished edit, so the log line has no " final". The
  // one number fills all four components.
  slot.valueSlider()->onEdited(0.25f, false);
  EXPECT_EQ(slot.color(), (Vec4{0.25f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(log, (std::vector<std::string>{"value 3"}));
  EXPECT_EQ(slot.selectorButton().shownText(), "(0.25)");
}

TEST_F(TextureSlot, NormalChannelShowsTheDirectXBox) {
  auto& slot = make(new TextureSelection(uint8_t(1)));
  ASSERT_NE(slot.normalFormatBox(), nullptr);
  EXPECT_TRUE(slot.normalFormatBox()->isVisible());
  // Ticked means the image is DirectX: format 1, the value the composition flips.
  EXPECT_FALSE(slot.normalFormatBox()->isChecked());
  std::vector<int32_t> formats;
  slot.onNormalFormatChanged.connect([&](int32_t v) { formats.push_back(v); });
  slot.setNormalFormat(1);
  EXPECT_TRUE(slot.normalFormatBox()->isChecked());
  slot.setNormalFormat(0);
  EXPECT_FALSE(slot.normalFormatBox()->isChecked());
  // Only these two calls are reported; the setters above moved the tick without adding to
  // `formats`.
  slot.normalFormatBox()->onStateChanged(true);
  slot.normalFormatBox()->onStateChanged(false);
  EXPECT_EQ(formats, (std::vector<int32_t>{1, 0}));

  auto& albedo = make(new TextureSelection(uint8_t(0)));
  ASSERT_NE(albedo.normalFormatBox(), nullptr);
  EXPECT_FALSE(albedo.normalFormatBox()->isVisible());
}

TEST_F(TextureSlot, DropsTakeImagesAndIgnoreEnvironments) {
  items.openUserProject();
  auto& slot = make(new TextureSelection("Base", false));
  slot.setColor(Vec4{0.5f, 0.5f, 0.5f, 1});
  struct Case {
      const char* reference;
      bool        taken;
  };
  for(const Case& c :
      {Case{"user:hdri/sky.hdr", false}, Case{"user:meshes/robot.dmat", false}, Case{"user:images/stone.png", true}}) {
    log.clear();
    auto          tile = items.tile(c.reference);
    DropOverEvent over(tile.get(), Point{2, 2});
    // Cleared first, so that an accepted event can only be the slot's doing.
    over.ignore();
    slot.dragOver(over);
    EXPECT_TRUE(over.isAccepted()) << c.reference;
    DropOverEvent e(tile.get(), Point{2, 2});
    e.ignore();
    slot.dropEvent(e);
    // Taken or not, the tile goes back to the asset browser.
    EXPECT_FALSE(e.isAccepted()) << c.reference;
    // Acceptance is the same in all three cases, so the log is what shows whether the drop was
    // taken.
    EXPECT_EQ(log.size(), c.taken ? 1u : 0u) << c.reference;
  }
  EXPECT_EQ(slot.texture(), items.item("user:images/stone.png"));

  // The selector accepts any widget over it but also takes images only.
  Widget        plain;
  DropOverEvent over(&plain, Point{1, 1});
  over.ignore();
  slot.selectorButton().dragOver(over);
  EXPECT_TRUE(over.isAccepted());
  DropOverEvent notAnItem(&plain, Point{1, 1});
  notAnItem.ignore();
  slot.dragOver(notAnItem);
  EXPECT_FALSE(notAnItem.isAccepted());
  EXPECT_TRUE(over.isAccepted());
  DropOverEvent e(&plain, Point{1, 1});
  e.ignore();
  slot.selectorButton().dropEvent(e);
  EXPECT_EQ(slot.texture(), items.item("user:images/stone.png"));

  // An id far beyond the project's items, which the slot must ignore. The log still holds the
  // single entry from stone.png.
  ProjectItemView stale(1u << 30);
  DropOverEvent   late(&stale, Point{1, 1});
  slot.dropEvent(late);
  EXPECT_EQ(slot.texture(), items.item("user:images/stone.png"));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(TextureSlot, AnImageThatFailedToLoadCountsAsNone) {
  items.openUserProject();
  auto& slot = make(new TextureSelection("Base", false));
  slot.setColor(Vec4{0.5f, 0.25f, 0, 1});
  slot.setTexture(items.item("user:images/wood.png"));
  EXPECT_TRUE(slot.hasTexture());
  EXPECT_EQ(slot.selectorButton().shownText(), "wood.png");
  EXPECT_EQ(slot.header().hint(), "wood.png");
  // The status belongs to the item's storage, so wood.png fetched again for the editor below
  // counts as failed too.
  slot.texture().storageRef().setStatus(-1);
  EXPECT_FALSE(slot.hasTexture());
  EXPECT_EQ(slot.selectorButton().shownText(), "RGB=(0.5, 0.25, 0)");
  // The setter keeps the colour; the editor's value falls back to it.
  auto& editor = dynamic_cast<ParameterWidget::EditTexture&>(
      ui.place(ParameterWidget::create(&Designer::Types::texture, "T", {}, {}, nullptr, nullptr, 1)));
  editor.setValue(Variant(Vec4{0.1f, 0.2f, 0.3f, 1}));
  editor.setValue(Variant(items.item("user:images/wood.png")));
  EXPECT_EQ(editor.value(), Variant(Vec4{0.1f, 0.2f, 0.3f, 1}));
  editor.setValue(Variant(items.item("user:images/stone.png")));
  EXPECT_EQ(editor.value(), Variant(items.item("user:images/stone.png")));
}

TEST_F(TextureSlot, ToggleAndCollapsing) {
  auto&             slot = make(new TextureSelection("Base", false));
  std::vector<bool> toggles;
  slot.onEnabledChanged.connect([&](bool b) { toggles.push_back(b); });
  ui.click(slot.toggleButton());
  EXPECT_EQ(toggles, (std::vector<bool>{false}));
  // Setting the state from code sends no signal, so the count stays at the one click.
  slot.setEnabled(true);
  EXPECT_EQ(toggles.size(), 1u);

  int resized = 0;
  slot.onResized.connect([&] { ++resized; });
  const int before = slot.sizeHint().h;
  ui.click(slot.header());
  EXPECT_TRUE(slot.header().isCollapsed());
  EXPECT_FALSE(slot.secondRow().isVisible());
  EXPECT_NE(slot.sizeHint().h, before);
  EXPECT_EQ(resized, 1);
}

TEST_F(TextureSlot, ImportTakesTheCopy) {
  items.openUserProject();
  auto& slot           = make(new TextureSelection("Base", false));
  // The answer must be in place before the click, as the chooser is asked during it.
  items.chooser.answer = {items.dir.write("outside/moss.png", "x")};
  ui.click(slot.importButton());
  EXPECT_EQ(log, (std::vector<std::string>{"value 3 final"}));
  EXPECT_EQ(slot.texture().name(), "moss.png");
}

// The chooser runs the event loop, in which the panel holding the slot may be made again.
TEST_F(TextureSlot, ASlotGoneWhileTheChooserIsShownTakesNothing) {
  items.openUserProject();
  auto* slot               = &make(new TextureSelection("Base", false));
  items.chooser.answer     = {items.dir.write("outside/moss.png", "x")};
  items.chooser.whileShown = [&slot] {
    delete slot;
    slot = nullptr;
  };
  // The button is looked up before the callback clears `slot`; the null pointer afterwards proves
  // that the callback ran.
  ui.click(slot->importButton());
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(log.empty());
}

}

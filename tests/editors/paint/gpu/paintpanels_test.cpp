// The small widgets of the paint-mesh editor: the tool column, the symmetry popup, the
// texture-set list with its bake overlay, and the texture-set settings dialog.

#include "tests/app/outsidewrite.h"
#include "tests/editors/paint/gpu/editorfixture.h"

#include "editors/paint/symmetrydialog.h"
#include "editors/paint/texturesetsettingsdialog.h"
#include "jobs/bakeworker.h"
#include "paint/brushexec.h"
#include "paint/painteffect.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "ui/widgets/floatwidget.h"
#include "ui/window/browser/sizeedit.h"

using namespace Tempest;
using PaintEditorTest::EditorTest;

namespace {

// The tests find the highlighted state by this colour: the lit icon of the current tool and the
// outline of the current texture-set row are both compared with it.
const Color Accent(0.9f, 0.35f, 0.07f, 1.f);

// Each channel, alpha included, may differ by less than 1e-4, so rounding in a colour does not
// fail a comparison.
bool sameColor(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f &&
         std::abs(a.a - b.a) < 1e-4f;
}

// The commands drawn inside a widget's rectangle (in window pixels).
std::vector<VectorImage::Command> within(const std::vector<VectorImage::Command>& cmds, const Widget& w) {
  // Recorded commands carry window coordinates, so the widget's own origin has to be mapped to the
  // root before the two can be compared.
  const Point                       o = w.mapToRoot(Point{0, 0});
  const Rect                        r{o.x, o.y, w.w(), w.h()};
  std::vector<VectorImage::Command> out;
  // A command is judged by its first point alone: one that starts inside and runs out is kept, one
  // that starts outside and crosses the widget is dropped. The order of drawing is kept, and
  // callers rely on it to tell what lies on top.
  for(const auto& c : cmds)
    if(r.contains(int(c.points[0].x), int(c.points[0].y)))
      out.push_back(c);
  return out;
}

}

// Every announcement is recorded as the tool number it carries, so the length of the list also
// shows when a step announced nothing.
TEST_F(EditorTest, ToolSelectorAnnouncesClicksAndIgnoresEqualRecords) {
  auto& combo = window->addWidget(new PaintToolCombo());
  combo.setGeometry(0, 0, 200, 27);
  std::vector<uint8_t> tools;
  combo.onBrushChanged.connect([&](const BrushSettings& b) { tools.push_back(b.tool); });

  clickCentre(combo.modeButton(0));
  EXPECT_EQ(tools, std::vector<uint8_t>{0}) << "the current tool announces again";
  clickCentre(combo.modeButton(2));
  EXPECT_EQ(tools, (std::vector<uint8_t>{0, 2}));
  combo.setBrush(combo.brush());
  EXPECT_EQ(tools.size(), 2u) << "an equal record is ignored";

  // The symmetry popup closed without an edit announces nothing.
  ZorvaTest::ModalScript script({[&] { input->key(Event::K_ESCAPE); }});
  clickCentre(combo.optionsButton());
  EXPECT_EQ(script.started(), 1u);
  EXPECT_EQ(tools.size(), 2u);

  // Only the fill button's icon is lit.
  const auto cmds = paintWindow();
  // A button may draw several sprites, and the last one drawn is taken as its icon. The check for
  // an empty list has to come first, since back() needs an element. Tool 2 was clicked last, so
  // button 2 has to be the one with the accent.
  for(uint8_t m = 0; m < 3; ++m) {
    std::vector<Color> tints;
    for(const auto& c : within(cmds, combo.modeButton(m)))
      if(c.kind == VectorImage::CommandKind::Rect && c.brush.kind() == Brush::Kind::Sprite)
        tints.push_back(c.brush.color());
    ASSERT_FALSE(tints.empty()) << int(m);
    EXPECT_EQ(sameColor(tints.back(), Accent), m == 2) << int(m);
  }
}

TEST_F(EditorTest, SymmetryPopupRowsEditsAndPlacement) {
  Symmetry s;
  s.axes = Symmetry::X | Symmetry::Z;
  // The Y axis is off but has a position, which must survive until its row is switched on.
  s.y    = 0.25f;
  SymmetryDialog dlg(nullptr, s);
  EXPECT_TRUE(dlg.row(0).isOn());
  EXPECT_FALSE(dlg.row(1).isOn());
  EXPECT_TRUE(dlg.row(2).isOn());
  EXPECT_EQ(dlg.w(), SymmetryDialog::Width);
  EXPECT_FALSE(dlg.isModal());
  EXPECT_TRUE(dlg.isPopup());

  int calls     = 0;
  dlg.onChanged = [&] { ++calls; };
  // X and Z were on already, so adding Y gives all three axis bits, 7, in one call of the
  // callback.
  dlg.row(1).toggle().onClick();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dlg.value().axes, 7u);
  EXPECT_FLOAT_EQ(dlg.value().y, 0.25f) << "the field's value comes with the toggle";

  // The expected point is 5 pixels right of the button's right edge (100 + 27 + 5 = 132), and a
  // height of 90 is centred on the button with whole-number halves: 50 + 13 - 45 = 18.
  EXPECT_EQ(SymmetryDialog::placement(Point{100, 50}, Size{27, 27}, 90), (Point{132, 18}));
}

TEST_F(EditorTest, SymmetryEditsReachTheBrush) {
  auto& combo = window->addWidget(new PaintToolCombo());
  combo.setGeometry(0, 100, 200, 27);
  std::vector<uint32_t> axes;
  combo.onBrushChanged.connect([&](const BrushSettings& b) { axes.push_back(b.symmetry.axes); });
  combo.onSymmetryShown = [&](SymmetryDialog& dlg) { EXPECT_EQ(dlg.openedBy(), &combo.optionsButton()); };
  // The script has to exist before showSymmetry() is called, because its step runs while the popup
  // is open. Escape at its end closes the popup, which lets the call return.
  ZorvaTest::ModalScript script({[&] {
    // The popup is the topmost overlay's content; toggle its X row.
    std::vector<Button*>         toggles;
    // The search calls itself for the children, so it needs a named std::function; a plain auto
    // lambda could not refer to itself. Rows are collected in child order, which makes the first
    // one X.
    std::function<void(Widget&)> find = [&](Widget& w) {
      if(auto* row = dynamic_cast<SymmetryDialog::ValueCtrl*>(&w))
        toggles.push_back(&row->toggle());
      for(size_t i = 0; i < w.widgetsCount(); ++i)
        find(w.widget(i));
    };
    find(window->overlay(window->overlaysCount() - 1));
    ASSERT_EQ(toggles.size(), 3u);
    clickCentre(*toggles[0]);
    input->key(Event::K_ESCAPE);
  }});
  combo.showSymmetry();
  // A list of exactly one entry shows that the toggle announced once and that closing with Escape
  // added nothing.
  EXPECT_EQ(axes, std::vector<uint32_t>{Symmetry::X});
  EXPECT_EQ(combo.brush().symmetry.axes, Symmetry::X);
}

TEST_F(EditorTest, TextureSetListRowsSoloAndClicks) {
  makeEditor();
  auto part             = ZorvaTest::square();
  part.material         = 1;
  Paint::PaintMesh& doc = deliver({part, ZorvaTest::square()}); // sets 0 and 1 used
  ASSERT_TRUE(editor->open(item));
  TextureSetList& list = *editor->textureSetList();
  list.setGeometry(0, 0, 200, 200);
  ASSERT_EQ(list.listView().rowsCount(), 2u);
  EXPECT_EQ(list.current(), 0u);

  int changedCount = 0;
  list.onCurrentChanged.connect([&] { ++changedCount; });
  auto& row0 = static_cast<TextureSetList::Row&>(list.listView().row(0));
  auto& row1 = static_cast<TextureSetList::Row&>(list.listView().row(1));
  // emitClick is what a click runs: on the current row it does nothing.
  struct Clicker : TextureSetList::Row {
      using Row::emitClick;
  };
  static_cast<Clicker&>(row0).emitClick();
  EXPECT_EQ(changedCount, 0);
  static_cast<Clicker&>(row1).emitClick();
  EXPECT_EQ(changedCount, 1);
  EXPECT_EQ(list.current(), 1u);
  // The UV canvas follows the list's current set without a call from the test.
  EXPECT_EQ(editor->canvas(1).textureSet(), 1u);

  // The box is set and its signal raised by hand, and the two together must bring exactly one more
  // announcement.
  list.soloBox().setChecked(true);
  list.soloBox().onStateChanged(true);
  EXPECT_EQ(changedCount, 2);
  EXPECT_EQ(list.current(), 1u) << "solo keeps the set";
  EXPECT_EQ(editor->canvas(0).canvasView().soloSetIndex(), 1) << "the 3D canvas shows the set alone";

  // A set without chunks has no visible row, but can be made current.
  doc.textureSets[0].used = 0;
  // The used flag was written straight into the document, so the list has to be given the item
  // again to see it.
  list.setItem(item);
  EXPECT_FALSE(list.listView().row(0).isVisible());
  list.setCurrent(0);
  EXPECT_EQ(list.current(), 0u);

  // The current row has the accent outline: four accent lines.
  list.soloBox().setChecked(false);
  doc.textureSets[0].used = 1;
  list.setItem(item);
  // The editor is narrowed to 600 pixels and the panel placed beside it. If they overlapped,
  // commands of the editor could fall inside the row's rectangle and be counted with the row's
  // own.
  editor->setGeometry(0, 0, 600, 600);
  // The list has to be in the window to be painted. From here the window holds the panel, and the
  // fixture's pointer is empty.
  BaseEditor::BaseTool& panel = window->addWidget(tool.release());
  panel.setGeometry(600, 0, 200, 200);
  size_t accentLines = 0;
  for(const auto& c : within(paintWindow(), list.listView().row(0)))
    if(c.kind == VectorImage::CommandKind::Line && sameColor(c.pen.color(), Accent))
      ++accentLines;
  EXPECT_EQ(accentLines, 4u);
}

TEST_F(EditorTest, BakeOverlayDrawsOnlyWhileABakeRuns) {
  for(bool baking : {true, false}) {
    SCOPED_TRACE(baking ? "baking" : "idle");
    // A status left at its defaults means that no bake runs; giving it an item is what makes it
    // one.
    BakeWorker::Status s;
    if(baking) {
      s.item     = item.storage();
      s.set      = 0;
      s.tile     = 1;
      s.progress = 0.5f;
    }
    Recording          rec;
    Painter&           p     = rec.painter;
    const VectorImage& image = rec.image;
    EXPECT_EQ(CanvasArea::paintBakeStatus(p, 300, s), baking);
    if(!baking) {
      EXPECT_TRUE(image.commands().empty());
      // Nothing was drawn, so the commands examined below do not exist in this pass.
      continue;
    }
    const auto& cmds = image.commands();
    ASSERT_EQ(cmds.size(), 3u);
    // The frame sits 8 pixels from the left and from the bottom of an area 300 high: 300 - 8 - 20
    // = 272. The bar lies one pixel inside it, so its full width is 198, and at progress 0.5 it is
    // 99 wide.
    EXPECT_EQ(ZorvaTest::rectOf(cmds[0]), (Rect{8, 272, 200, 20}));
    EXPECT_EQ(ZorvaTest::rectOf(cmds[1]), (Rect{9, 273, 99, 18}));
    EXPECT_EQ(cmds[2].text, "Baking [set=0, tile=1]");
  }

  // The area asks for another frame only while baking.
  CanvasArea& area = window->addWidget(new CanvasArea(Horizontal));
  area.setGeometry(0, 0, 400, 300);
  BakeWorker::Status status;
  // The status is captured by reference, so the changes made further down reach the area at its
  // next painting.
  area.bakeStatus = [&] { return status; };
  paintWindow();
  EXPECT_FALSE(window->hasRepaintRequest());
  status.item     = item.storage();
  status.progress = 0.25f;
  paintWindow();
  EXPECT_TRUE(window->hasRepaintRequest());
}

TEST(TextureSetSizeLabel, NamesSquaresAndOtherSizes) {
  using TileSize = TextureSetSettingsDialog::TileSize;
  struct Case {
      TileSize    size;
      const char* label;
  };
  // Squares of 1024, 2048 and 8192 are shown in units of 1024 with a K, while 512 and 300 stay
  // plain pixel counts. With unequal sides both are written out, even where each alone would have
  // a K.
  const Case cases[] = {
      {{2048, 2048}, "2K"},        {{8192, 8192}, "8K"}, {{1024, 1024}, "1K"},
      {{2048, 1024}, "2048x1024"}, {{512, 512}, "512"},  {{300, 300}, "300"},
  };
  for(const Case& c : cases)
    EXPECT_EQ(TextureSetSettingsDialog::sizeLabel(c.size), c.label) << c.size.w << "x" << c.size.h;
}

// Supplies a document with two texture sets of 512, in which one tile overrides its set's size,
// and helpers that reach the dialog and turn its lines into text such as "1002 1K".
class SettingsDialogTest : public EditorTest {
  protected:
    // Set 0 over tiles 1001 and 1002 (the second with its own size), set 1 on one tile.
    Paint::PaintMesh& twoSets() {
      auto second                     = ZorvaTest::square(1.f, 1, 1.f, 0.f);
      auto other                      = ZorvaTest::square();
      other.material                  = 1;
      Paint::PaintMesh& doc           = deliver({ZorvaTest::square(), second, other}, 512);
      // Index 1 is tile 1002. Tile 1001 at index 0 gets no size of its own and so shows the set's
      // 512.
      doc.textureSets[0].tileSizes[1] = {1024, 1024};
      doc.textureSets[0].name         = "Wood";
      doc.textureSets[1].name         = "Metal";
      return doc;
    }
    // The dialog in the topmost overlay, or null.
    TextureSetSettingsDialog* openDialog() const {
      // Searches depth first and returns the first match. An overlay must be open when this is
      // called, since the index is the overlay count less one.
      std::function<TextureSetSettingsDialog*(Widget&)> find = [&](Widget& w) -> TextureSetSettingsDialog* {
        if(auto* d = dynamic_cast<TextureSetSettingsDialog*>(&w))
          return d;
        for(size_t i = 0; i < w.widgetsCount(); ++i)
          if(auto* d = find(w.widget(i)))
            return d;
        return nullptr;
      };
      return find(window->overlay(window->overlaysCount() - 1));
    }
    static std::vector<std::string> texts(const TextureSetSettingsDialog& d) {
      std::vector<std::string> out;
      for(size_t i = 0; i < d.lineList().size(); ++i) {
        const auto& l = d.lineList()[i];
        // Tile number 0 marks the line of a set, which is shown by name; other lines show their
        // tile number. The size is the one the dialog displays, edits included, not the one stored
        // in the document.
        out.push_back((l.tile != 0 ? std::to_string(l.tile) : l.name) + " " +
                      TextureSetSettingsDialog::sizeLabel(d.shownSize(i)));
      }
      return out;
    }
};

TEST_F(SettingsDialogTest, LinesShowTilesWithTheirOwnSizeOrTheSets) {
  twoSets();
  TextureSetSettingsDialog dlg(item);
  EXPECT_EQ(texts(dlg), (std::vector<std::string>{"Wood 512", "1001 512", "1002 1K", "Metal 512", "1001 512"}));
  EXPECT_EQ(dlg.currentLine(), 0u);
  EXPECT_EQ(dlg.sizeEdit().size(), (SizeEdit::Value{512, 512}));
  dlg.selectLine(2);
  EXPECT_EQ(dlg.sizeEdit().size(), (SizeEdit::Value{1024, 1024}));
  dlg.selectLine(1);
  EXPECT_EQ(dlg.sizeEdit().size(), (SizeEdit::Value{512, 512})) << "a tile without its own size shows the set's";
}

TEST_F(SettingsDialogTest, ClickingTheCurrentSetLineCollapsesAndExpands) {
  twoSets();
  TextureSetSettingsDialog dlg(item);
  dlg.selectLine(0);
  EXPECT_EQ(texts(dlg), (std::vector<std::string>{"Wood 512", "Metal 512", "1001 512"}));
  EXPECT_EQ(dlg.currentLine(), 0u);
  dlg.selectLine(0);
  EXPECT_EQ(dlg.lineList().size(), 5u);
}

TEST_F(SettingsDialogTest, CloseDropsTheEdits) {
  Paint::PaintMesh& doc = twoSets();
  {
    TextureSetSettingsDialog dlg(item);
    dlg.sizeEdited({2048, 2048});
    dlg.closeButton().onClick();
  }
  EXPECT_EQ(doc.textureSets[0].format.width, 512);
}

// The sizes name sets by their place in the document: one read again from its file while the
// dialog is shown closes it, and OK then writes nothing into the document read.
TEST_F(SettingsDialogTest, ADocumentReadAgainClosesTheDialogWhichWritesNothingIntoIt) {
  twoSets();
  TextureSetSettingsDialog dlg(item);
  int                      announced = 0;
  dlg.onSetsChanged.connect([&] { ++announced; });
  // All of this happens in one turn of the dialog's loop: an edit, the file written from outside,
  // the document delivered anew, then OK. The dialog still counts as open at that point, so OK
  // itself has to refuse to write.
  ZorvaTest::ModalScript script({[&] {
    dlg.sizeEdited({2048, 2048});
    writeOutside(item, nullptr);
    twoSets();
    EXPECT_TRUE(dlg.isOpen()) << "closes at the end of the turn";
    dlg.okButton().onClick();
  }});
  dlg.exec();
  EXPECT_EQ(script.started(), 1u);
  EXPECT_EQ(announced, 0);
  // The document is fetched from the item again, because the one the dialog was opened on has been
  // replaced.
  EXPECT_EQ(item.content<Paint::PaintMesh>()->textureSets[0].format.width, 512);
}

TEST_F(SettingsDialogTest, OkAppliesEverySetAlsoWhileOneIsCollapsed) {
  makeEditor();
  Paint::PaintMesh& ours = twoSets();
  ASSERT_TRUE(editor->open(item));
  finishPending();
  // The stroke gives the material painted textures, without which the redraw at the new size could
  // not be checked.
  editor->canvas(1).onStrokeFinished(uvStroke());
  const bool modified = editor->isModified();

  TextureSetSettingsDialog dlg(item);
  int                      announced = 0;
  dlg.onSetsChanged.connect([&] { ++announced; });
  dlg.selectLine(1); // tile 1001 of set 0
  dlg.sizeEdited({1024, 512});
  dlg.selectLine(3); // set 1
  dlg.sizeEdited({2048, 2048});
  // The first call moves from set 1 to the line of set 0, and the second, now on the current line,
  // collapses it. Three lines remain: Wood, Metal and Metal's tile 1001.
  dlg.selectLine(0);
  dlg.selectLine(0); // collapse set 0: its tile lines go, its sizes stay
  ASSERT_EQ(dlg.lineList().size(), 3u);
  dlg.okButton().onClick();
  // Two sets were changed, yet listeners hear of it once.
  EXPECT_EQ(announced, 1);

  EXPECT_EQ(ours.textureSets[0].tileSizes[0], (Paint::TextureSet::TileSize{1024, 512}));
  EXPECT_EQ(ours.textureSets[0].tileSizes[1], (Paint::TextureSet::TileSize{1024, 1024}));
  // The edit was made on a tile's line, so the set's own size stays, and tile 1002 keeps its
  // earlier override.
  EXPECT_EQ(ours.textureSets[0].format.width, 512);
  EXPECT_EQ(ours.textureSets[1].format.width, 2048);
  // The painted material was drawn again at the new tile size.
  auto& paint = static_cast<Paint::PaintMaterialEffect&>(*ours.findEffect(editor->selection()));
  ASSERT_GE(paint.targets.size(), 1u);
  EXPECT_EQ(paint.targets[0][0].w(), 1024u);
  EXPECT_EQ(paint.targets[0][0].h(), 512u);
  EXPECT_EQ(editor->isModified(), modified) << "not an undo step";
}

TEST_F(SettingsDialogTest, TheListRunsTheDialogAndAnnouncesItsChange) {
  twoSets();
  makeEditor();
  ASSERT_TRUE(editor->open(item));
  finishPending();
  // Counted after the opening has settled, so the single further composition comes from the
  // dialog. OK is pressed without an edit and still leads to a full composition.
  const size_t           posts = queue->posted.size();
  ZorvaTest::ModalScript script({[&] {
    TextureSetSettingsDialog* dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->okButton().onClick();
  }});
  editor->textureSetList()->settingsButton().onClick();
  EXPECT_EQ(script.started(), 1u);
  ASSERT_EQ(queue->posted.size(), posts + 1);
  EXPECT_FALSE(queue->last().incremental);
}

// While a composition reads the document, "OK" neither waits for it nor overtakes the stroke the
// editor still holds back: the stroke is drawn at the old size, then the set is resized.
TEST_F(SettingsDialogTest, OkWhileACompositionReadsTheDocumentGoesInAfterTheHeldStroke) {
  Paint::PaintMesh& doc = twoSets();
  makeEditor();
  ASSERT_TRUE(editor->open(item));
  finishPending();
  auto& paint = static_cast<Paint::PaintMaterialEffect&>(*doc.findEffect(editor->selection()));
  // A stroke replaces the painted textures: the set's width at that moment tells the order.
  std::vector<int32_t>      widthsAtStrokes;
  // The connection is scoped because its lambda refers to locals of this test and must not outlive
  // them.
  Tempest::ScopedConnection seen =
      ws->onTexturesReplacing.connectScoped([&] { widthsAtStrokes.push_back(doc.textureSets[0].format.width); });
  // This order matters: the composition is requested and counted first, then the document is held
  // as if being read, and only then come the stroke and the dialog, which both have to wait.
  editor->requestCompose(ComposeLevel::Incremental);
  const size_t posts = queue->posted.size();

  auto held = std::make_unique<PaintEditorTest::HeldDocument>(item);
  editor->canvas(1).onStrokeFinished(uvStroke());
  ZorvaTest::ModalScript script({[&] {
    TextureSetSettingsDialog* dlg = openDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->selectLine(0);
    dlg->sizeEdited({1024, 1024});
    dlg->okButton().onClick();
  }});
  editor->textureSetList()->settingsButton().onClick();
  EXPECT_EQ(script.started(), 1u);
  EXPECT_EQ(doc.textureSets[0].format.width, 512) << "nothing is written while the composition reads the document";
  EXPECT_TRUE(paint.strokes.empty());
  // Edits that still wait count as modifications, although the document itself is unchanged.
  EXPECT_TRUE(editor->isModified());
  held->release();
  EXPECT_FALSE(held->wasWaitedFor()) << "the dialog waited for the composition";

  finishPending();
  EXPECT_EQ(doc.textureSets[0].format.width, 1024);
  EXPECT_EQ(paint.strokes.size(), 1u);
  // Exactly one entry is expected, taken while the set was still 512 wide; 1024 here would mean
  // that the resize had overtaken the stroke.
  EXPECT_EQ(widthsAtStrokes, (std::vector<int32_t>{512})) << "the stroke went in before the resize";
  // The stroke and the resize share one composition, and it is a full one, as after OK with
  // nothing waiting.
  ASSERT_EQ(queue->posted.size(), posts + 1);
  EXPECT_FALSE(queue->last().incremental);
}

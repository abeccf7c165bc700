#include "ui/window/main/editorarea.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/events.h"
#include "platform/ui/painter.h"
#include "ui/window/applicationactions.h"
#include "ui/window/browser/projectsettngseditor.h"
#include "ui/window/browser/texteditor.h"
#include "ui/window/main/outsidechanges.h"
#include "ui/window/main/rootview.h"
#include "ui/window/menubar.h"
#include "ui/window/projecttree.h"
#include "ui/window/questionbox.h"
#include "ui/window/shelf.h"
#include "ui/window/toolgroup.h"
#include "ui/window/toolwindow.h"

#include <algorithm>

using namespace Tempest;

namespace {

// The width the widest panel docked under w needs, with the margins of the widgets between.
// The panels of every open editor count, shown or not, so that the column keeps its width
// from one tab to the next.
int widestPanel(const Widget& w) {
  int widest = 0;
  for(size_t i = 0; i < w.widgetsCount(); ++i) {
    const Widget& c = w.widget(i);
    if(dynamic_cast<const BaseEditor::BaseTool*>(&c) != nullptr)
      widest = std::max(widest, c.minSize().w);
    else
      widest = std::max(widest, widestPanel(c));
  }
  return widest > 0 ? widest + w.margins().xMargin() : 0;
}

const ProjectRef* firstUserProject(const Workspace& ws) {
  for(const ProjectRef& p : ws.projects())
    if(p.isUserProject())
      return &p;
  return nullptr;
}

// The rectangle of w in the coordinates of one of its ancestors.
Rect rectIn(const Widget& w, const Widget& ancestor) {
  const Point a = w.mapToRoot(Point{0, 0});
  const Point b = ancestor.mapToRoot(Point{0, 0});
  return Rect{a.x - b.x, a.y - b.y, w.w(), w.h()};
}

bool strictlyInside(const Rect& r, const Point& p) {
  return p.x > r.x && p.x < r.x + r.w && p.y > r.y && p.y < r.y + r.h;
}

const Color DropFill = Resources::themeColor(Resources::Accent, 0.3f);

}

// ---- EditorWrapper ----------------------------------------------------------------------------

EditorArea::EditorWrapper::EditorWrapper(const ProjectItem& item, std::unique_ptr<BaseEditor> editor,
                                         const Texture2d& indicator)
  : subject(item), edit(std::move(editor)), indicator(indicator) {
  setLayout(Horizontal);
  setMargins(0);
  // Starts the load of the project's settings, which the tab list is written into.
  subject.projectSettings();
  edit->requestContent(subject);
  for(uint8_t kind = 0; kind < tools.size(); ++kind)
    tools[kind] = edit->createTool(kind);
}

EditorArea::EditorWrapper::~EditorWrapper() {
  // The panels live in the tool windows: they go first, then the editor.
  for(auto& t : tools) {
    if(t != nullptr && t->owner() != nullptr)
      t->owner()->takeWidget(t.get());
    t.reset();
  }
  if(edit != nullptr && edit->owner() == this)
    takeWidget(edit.get());
  edit.reset();
}

bool EditorArea::EditorWrapper::tryOpen() {
  if(opened)
    return true;
  if(!subject.hasStatus() || subject.projectSettings() == nullptr)
    return false;
  const std::string name = subject.name();
  Log::d("open: ", name);
  const bool ok = edit->open(subject);
  Log::d("open: ", name, ok ? " - OK" : " - FAILED");
  if(!ok && subject.isFailed()) {
    // No empty editor that looks like an empty document: the tab says what went wrong.
    failure = subject.storageRef().loadFailure();
    if(failure.empty())
      failure = "its content could not be loaded";
    Log::e("unable to open \"", name, "\": ", failure);
    // Nor panels of a document that is not there.
    for(auto& t : tools)
      if(t != nullptr)
        t->setVisible(false);
  } else {
    addWidget(edit.get());
  }
  opened = true;
  update();
  return true;
}

float EditorArea::EditorWrapper::indicatorAngle(uint64_t tick) { return float(tick % TurnMs) * 360.f / float(TurnMs); }

Rect EditorArea::EditorWrapper::indicatorRect(const Size& wrapper) {
  return Rect{(wrapper.w - IndicatorSize) / 2, (wrapper.h - IndicatorSize) / 2, IndicatorSize, IndicatorSize};
}

void EditorArea::EditorWrapper::paintFailure(PaintEvent& e) {
  Painter    p(e);
  const Font font  = Application::font();
  const int  side  = 16;
  const int  width = std::max(w() - 2 * side, 0);
  const int  lh    = font.lineHeight();
  p.setFont(font);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  std::vector<std::string> lines;
  for(const std::string& text : {"Unable to open \"" + subject.name() + "\"", failure})
    for(const auto line : font.wrap(width, text))
      lines.emplace_back(line);
  int top = std::max((h() - int(lines.size()) * lh) / 2, 0);
  for(const std::string& line : lines) {
    p.drawTextLine(Rect{side, top, width, lh}, line, Painter::AlignCenter);
    top += lh;
  }
}

void EditorArea::EditorWrapper::paintEvent(PaintEvent& e) {
  if(opened) {
    if(!failure.empty())
      paintFailure(e);
    return;
  }
  if(!indicator.isEmpty()) {
    Painter    p(e);
    const Rect r = indicatorRect(size());
    p.rotate(indicatorAngle(Application::tickCount()), r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    p.setBrush(Brush(indicator));
    p.drawRect(r.x, r.y, r.w, r.h);
  }
  // Keeps the indicator turning until the editor is open.
  update();
}

// ---- ToolArea ---------------------------------------------------------------------------------

EditorArea::ToolArea::ToolArea(EditorArea& owner, Side side)
  : ResizableArea(side == Bottom ? Horizontal : Vertical), owner(owner), areaSide(side) {
  if(side == Bottom) {
    setSizePolicy(Preferred, Fixed);
    setSizeHint(Size{100, 350});
  } else {
    setSizePolicy(Fixed, Preferred);
    setSizeHint(Size{250, 100});
  }
  setMargins(0);
  setMinimumSize(MinimumWidth, 100);
  resize(sizeHint());
}

void EditorArea::ToolArea::dispatchPaintEvent(PaintEvent& e) {
  Widget::dispatchPaintEvent(e);
  if(owner.target == this)
    paintDropHint(e);
}

void EditorArea::ToolArea::paintDropHint(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(DropFill, BlendMode::Alpha));
  const Color accent = Resources::palette[Resources::Accent];

  auto outlined = [&p, accent](const Rect& r) {
    p.drawRect(r.x, r.y, r.w, r.h);
    p.setBrush(Brush(accent, BlendMode::Alpha));
    // The outline lies inside the rectangle: top, left, right, bottom.
    p.drawRect(r.x, r.y, r.w, 1);
    p.drawRect(r.x, r.y, 1, r.h);
    p.drawRect(r.x + r.w - 1, r.y, 1, r.h);
    p.drawRect(r.x, r.y + r.h - 1, r.w, 1);
  };

  bool anyVisible = false;
  for(size_t i = 0; i < widgetsCount(); ++i)
    anyVisible = anyVisible || widget(i).isVisible();
  const int    index = owner.targetIndex;
  const size_t count = widgetsCount();
  if(!anyVisible) {
    outlined(Rect{0, 0, w(), h()});
    return;
  }
  if(index < 0 || size_t(index) > count)
    return;
  if(owner.merge && size_t(index) < count) {
    const Rect c = widget(size_t(index)).rect();
    outlined(Rect{c.x - 1, c.y - 1, c.w + 2, c.h + 2});
    return;
  }
  const int thick = std::max(spacing(), GapSize);
  if(orientation() == Vertical) {
    const int y = size_t(index) < count ? widget(size_t(index)).y() - thick : h() - thick;
    p.drawRect(0, std::max(0, y), w(), thick);
  } else {
    const int x = size_t(index) < count ? widget(size_t(index)).x() - thick : w() - thick;
    p.drawRect(std::max(0, x), 0, thick, h());
  }
}

void EditorArea::ToolArea::resizeEvent(SizeEvent& e) {
  ResizableArea::resizeEvent(e);
  // Later layouts keep the size the user gave the area.
  if(sizePolicy().typeH == Fixed)
    setSizeHint(Size{w(), sizeHint().h});
  if(sizePolicy().typeV == Fixed)
    setSizeHint(Size{sizeHint().w, h()});
}

// ---- TopBar -----------------------------------------------------------------------------------

EditorArea::TopBar::TopBar() {
  setLayout(Horizontal);
  setMinimumSize(0, Tabs::Height);
  setSizePolicy(Preferred, Fixed);
  setSizeHint(Size{0, Tabs::Height});
  setMargins(Margin(8, 0, 0, 0));
  setSpacing(16);
}

void EditorArea::TopBar::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
}

void EditorArea::TopBar::mouseDownEvent(MouseEvent& e) { e.accept(); }

void EditorArea::TopBar::mouseMoveEvent(MouseEvent& e) { e.accept(); }

// ---- EditorArea -------------------------------------------------------------------------------

EditorArea::EditorArea(ApplicationActions& actions, Workspace& workspace, Settings& settings, const WindowLook& look)
  : actions(actions), workspace(workspace), settings(settings), look(look) {
  setEditorFactory(AssetKind::Text, [] { return std::make_unique<TextEditor>(); });
  setEditorFactory(AssetKind::Project, [] { return std::make_unique<ProjectSettngsEditor>(); });

  setLayout(Horizontal);
  setSpacing(0);
  setMargins(0);

  root = &addWidget(new ResizableArea(Horizontal));
  root->setMargins(0);
  left         = &root->addWidget(new ToolArea(*this, ToolArea::Left));
  auto& middle = root->addWidget(new Widget());
  middle.setLayout(Vertical);
  middle.setSpacing(0);
  middle.setMargins(0);
  right = &root->addWidget(new ToolArea(*this, ToolArea::Right));

  auto& top = middle.addWidget(new TopBar());
  menu      = &top.addWidget(new MenuBar(actions, settings, look.smallFont, look.more));
  tabs      = &top.addWidget(new Tabs(*this, look.close, look.closeSave, look.tabList, look.smallFont));
  mid       = &middle.addWidget(new ResizableArea(Vertical));
  mid->setMargins(0);
  host = &mid->addWidget(new Widget());
  host->setLayout(Horizontal);
  host->setMargins(0);
  bottom = &mid->addWidget(new ToolArea(*this, ToolArea::Bottom));
  // Tall enough for a dock's header, the asset browser's five categories and a row of tiles,
  // however small the window: its contents are never cut.
  bottom->setMinimumSize(0, BottomMinHeight);

  tabs->onTabClicked.connect([this](size_t i) { setCurrentTab(i); });
  tabs->onTabClosed.connect([this](size_t i) { closeTab(i); });

  right->setVisible(false);
  bottom->setVisible(false);

  for(uint8_t kind = 0; kind < ToolWindow::KindCount; ++kind) {
    const Settings::Dock dock = settings.dock(kind);
    ToolArea&            area = toolArea(ToolArea::Side(dock.parent >= 0 && dock.parent <= 2 ? dock.parent : 1));
    while(area.widgetsCount() <= dock.group)
      area.addWidget(new ToolGroup());
    auto& group   = static_cast<ToolGroup&>(area.widget(dock.group));
    windows[kind] = new ToolWindow(kind);
    group.addTool(windows[kind]);
    group.rebuildTabs();
    group.setCurrent(group.bestTab(group.toolCount() - 1));
    group.updateTabs();
  }

  root->setSizes(settings.rootWeights());
  mid->setSizes(settings.midWeights());
  left->setSizes(settings.leftWeights());
  right->setSizes(settings.rightWeights());
  bottom->setSizes(settings.bottomWeights());

  createProjectTree();

  openTimer.timeout.connect([this] { openPoll(); });
  projectsConnection = workspace.onItemsChanged.connectScoped([this] { projectsChanged(); });
  outside            = std::make_unique<OutsideChanges>(*this, workspace);

  projectsChanged();

  for(ResizableArea* a : {root, mid, static_cast<ResizableArea*>(left), static_cast<ResizableArea*>(right),
                          static_cast<ResizableArea*>(bottom)})
    a->onLayoutChanged.connect([this] { storeLayout(); });
}

EditorArea::~EditorArea() {
  // First: closing the editors must not rebuild the tree of an area taking itself apart.
  projectsConnection.disconnect();
  outside.reset();
  openTimer.stop();
  closeAll();
}

void EditorArea::createProjectTree() {
  auto* tree  = new ProjectTree();
  projectTree = &windows[ToolWindow::Project]->addWidget(tree);
  tree->onItemActivated.connect([this](uint64_t id) { openItemById(size_t(id)); });
  Shelf& shelf = tree->shelf();
  shelf.onAddNew.connect([this] { actions.newItem(); });
  // The other creation commands belong to the root view alone.
  shelf.onImportMesh.connect([] {
    if(RootView* r = RootView::instance())
      r->newPaintMeshItem();
  });
  shelf.onNewMaterial.connect([] {
    if(RootView* r = RootView::instance())
      r->newMaterialItem();
  });
  shelf.onImportImage.connect([] {
    if(RootView* r = RootView::instance())
      r->importImages();
  });
}

void EditorArea::setEditorFactory(AssetKind kind, EditorFactory factory) {
  if(const size_t k = size_t(kind); k < factories.size())
    factories[k] = std::move(factory);
}

EditorArea::ToolArea& EditorArea::toolArea(ToolArea::Side side) const {
  switch(side) {
  case ToolArea::Left:
    return *left;
  case ToolArea::Bottom:
    return *bottom;
  case ToolArea::Right:
    break;
  }
  return *right;
}

bool EditorArea::hasEditorFor(AssetKind kind) const {
  const size_t k = size_t(kind);
  return k < factories.size() && bool(factories[k]);
}

void EditorArea::openItem(const ProjectItem& item) {
  const AssetKind kind = item.kind();
  if(kind == AssetKind::None || kind == AssetKind::Folder)
    return;
  if(!hasEditorFor(kind)) {
    // Said in the log and to the user: a double click must never do nothing.
    Log::e("no editor for ", item.path().string());
    QuestionBox::ask("Unable to open \"" + item.name() + "\"\nthis version has no editor for it", QuestionBox::Ok);
    return;
  }
  open(item, factories[size_t(kind)]);
}

void EditorArea::openItemById(size_t index) { openItem(workspace.itemById(index)); }

void EditorArea::open(const ProjectItem& item, const EditorFactory& factory) {
  for(size_t i = 0; i < wrappers.size(); ++i)
    if(wrappers[i]->item() == item) {
      setCurrentTab(i);
      return;
    }
  std::unique_ptr<BaseEditor> editor = factory();
  if(editor == nullptr)
    return;
  BaseEditor& ed = *editor;
  auto*       w  = &host->addWidget(new EditorWrapper(item, std::move(editor), look.loadIndicator));
  wrappers.push_back(w);
  ed.changed.connect([this] { tabs->syncTabs(); });
  ed.saveEnded.connect([this, w] { savedLater(*w); });
  for(uint8_t kind = 0; kind < ToolWindow::KindCount; ++kind)
    if(BaseEditor::BaseTool* t = w->tool(kind))
      windows[kind]->addWidget(t);

  rebuildTabs();
  if(!openingHeld)
    openTimer.start(1);
  setCurrentTab(wrappers.size() - 1);
}

void EditorArea::releaseOpening() {
  openingHeld = false;
  if(std::any_of(wrappers.begin(), wrappers.end(), [](const EditorWrapper* w) { return !w->isOpened(); }))
    openTimer.start(1);
}

void EditorArea::openPoll() {
  // Held after the poll began (the tabs restored while the window was built): it starts again
  // at the release.
  if(openingHeld) {
    openTimer.stop();
    return;
  }
  bool all = true, opened = false;
  for(EditorWrapper* w : wrappers) {
    const bool was = w->isOpened();
    const bool now = w->tryOpen();
    opened         = opened || (now && !was);
    all            = all && now;
  }
  // The strip changes only when a tab's editor opens; the file list is compared every tick,
  // since the project file may load after the tabs.
  if(opened) {
    tabs->syncTabs();
    updateToolAreas();
  }
  storeOpenFiles();
  if(all)
    openTimer.stop();
}

void EditorArea::openProjectFiles() {
  const ProjectRef* project = firstUserProject(workspace);
  if(project == nullptr)
    return;
  const Proj::ProjectSettings* s = project->settings();
  if(s == nullptr) {
    // Its settings are not replaced by defaults that a later save would write: the user is told
    // why they are missing. Told from the loop: this runs while the window is being built.
    const ProjectItem root = project->rootItem();
    const std::string why  = root.storageRef().loadFailure();
    if(root.storageRef().status() < 0 && !why.empty()) {
      Log::e("the project file \"", root.name(), "\" could not be read: ", why);
      Application::post([text = unreadableProject(root.name(), why)] { QuestionBox::ask(text, QuestionBox::Ok); });
    }
    return;
  }
  // A copy: every opened tab rewrites the list.
  const std::vector<std::string> files = s->files;
  const ProjectRef               proj  = *project;
  for(const std::string& ref : files) {
    if(ref.empty())
      continue;
    ProjectItem item = workspace.resolveReference(ref);
    // A plain path relative to the project folder is taken too.
    if(item.kind() == AssetKind::None && ref.find(':') == std::string::npos)
      item = proj.findItem(ref);
    // A remembered tab without an editor is logged, not asked about: the start asks nothing.
    if(item.kind() != AssetKind::None && !hasEditorFor(item.kind()))
      Log::e("no editor for the remembered tab ", ref);
    else if(item.kind() != AssetKind::None)
      openItem(item);
  }
}

void EditorArea::setCurrentTab(size_t index) {
  for(size_t i = 0; i < wrappers.size(); ++i) {
    const bool shown = i == index;
    wrappers[i]->setVisible(shown);
    for(uint8_t kind = 0; kind < ToolWindow::KindCount; ++kind)
      if(BaseEditor::BaseTool* t = wrappers[i]->tool(kind))
        t->setVisible(shown && !wrappers[i]->failedToOpen());
  }
  tabs->setCurrentIndex(index < wrappers.size() ? index : wrappers.size());
  tabs->syncTabs();
  updateToolAreas();
  if(index < wrappers.size() && wrappers[index]->isOpened() && !wrappers[index]->failedToOpen())
    wrappers[index]->editor().broughtToFront();
}

void EditorArea::rebuildTabs() {
  tabs->syncTabs();
  storeOpenFiles();
}

void EditorArea::storeOpenFiles() {
  const ProjectRef* project = firstUserProject(workspace);
  if(project == nullptr)
    return;
  std::vector<std::string> open;
  open.reserve(wrappers.size());
  for(const EditorWrapper* w : wrappers)
    open.push_back(w->item().reference());

  // Compared under a read visit: the poll runs every millisecond while a tab loads, and most
  // ticks change nothing.
  const ProjectItem rootItem = project->rootItem();
  bool              differs  = false;
  const int32_t     read     = rootItem.visit<Proj::ProjectSettings>(
      [&](const Proj::ProjectSettings& s) { differs = s.files != open; }, ProjectItem::Read);
  if(read != ProjectItem::Visited || !differs)
    return;
  const int32_t written =
      rootItem.visit<Proj::ProjectSettings>([&](Proj::ProjectSettings& s) { s.setFiles(open); }, ProjectItem::Write);
  // Kept over a project file that no longer loads, the list waits for the user's save: until
  // then the file stays as it is.
  if(written == ProjectItem::Visited && !rootItem.storageRef().keepsDocumentOverUnreadableFile())
    rootItem.saveSafe();
}

std::string EditorArea::saveQuestion(std::string_view fileName) {
  return cutText("Save changes to \"" + std::string(fileName) + "\"?");
}

std::string EditorArea::unreadableProject(const std::string& fileName, const std::string& reason) {
  return cutText("Unable to read the project file \"" + fileName + "\"\n" + reason +
                 "\nIts settings and open documents are not shown; nothing is written over it until it reads.");
}

std::string EditorArea::cutText(std::string text) {
  if(text.size() <= MaxQuestionBytes)
    return text;
  // Cut at a code-point boundary: a continuation byte never starts the cut-off part.
  size_t cut = MaxQuestionBytes;
  while(cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  text.resize(cut);
  return text;
}

EditorArea::EditorWrapper* EditorArea::wrapperOf(const ProjectItem& item) const {
  for(EditorWrapper* w : wrappers)
    if(w->item() == item)
      return w;
  return nullptr;
}

uint8_t EditorArea::askSave(const std::string& question) const {
  return QuestionBox::ask(question, QuestionBox::Yes | QuestionBox::No | QuestionBox::Cancel);
}

void EditorArea::savedLater(EditorWrapper& w) {
  // Told from the editor's own call: a tab closes on the next turn, not under it.
  const bool worked = toldSaved(w);
  // Refused over another program's change: what waits for the save waits for the user's
  // choice, and for the save that keeping the edits makes.
  if(!worked && w.editor().saveMetOutsideChange())
    return;
  const auto closing = std::find(closeAfterSave.begin(), closeAfterSave.end(), &w);
  if(closing != closeAfterSave.end()) {
    closeAfterSave.erase(closing);
    if(worked)
      Application::post([this, alive = WidgetRef(this), &w] {
        if(!alive)
          return;
        const auto at = std::find(wrappers.begin(), wrappers.end(), &w);
        if(at == wrappers.end())
          return;
        // What was edited while the save ran is asked about as any unsaved edit.
        if(hasUnsavedWork(w))
          closeTab(size_t(at - wrappers.begin()));
        else
          removeTab(w);
      });
  }
  const auto waited = std::find(savesBeforeAll.begin(), savesBeforeAll.end(), &w);
  if(waited == savesBeforeAll.end())
    return;
  savesBeforeAll.erase(waited);
  if(!worked) {
    savesBeforeAll.clear();
    afterSaves = nullptr;
  } else if(savesBeforeAll.empty() && afterSaves) {
    Application::post([alive = WidgetRef(this), then = std::move(afterSaves)] {
      if(alive)
        then();
    });
    afterSaves = nullptr;
  }
}

bool EditorArea::toldSaved(EditorWrapper& w) const {
  // Judged by what the save did, not by the document: edits made while it ran stay unsaved.
  if(w.editor().saveWorked())
    return true;
  if(w.editor().saveMetOutsideChange()) {
    outside->saveRefused(w.item());
    return false;
  }
  tellNotSaved(w, w.editor().saveError());
  return false;
}

void EditorArea::tellNotSaved(const EditorWrapper& w, const std::string& reason) const {
  tellNotSaved(w.item().name(), reason);
}

void EditorArea::tellNotSaved(const std::string& fileName, const std::string& reason) {
  // Never without a reason: the user must know whether to try again.
  QuestionBox::ask("Unable to save \"" + fileName + "\"\n" +
                       (reason.empty() ? std::string("the file was not written") : reason),
                   QuestionBox::Ok);
}

ProjectItem EditorArea::projectKeptWithoutTab() const {
  const ProjectRef* project = firstUserProject(workspace);
  if(project == nullptr)
    return ProjectItem();
  ProjectItem root = project->rootItem();
  if(!root.storageRef().keepsDocumentOverUnreadableFile() || wrapperOf(root) != nullptr)
    return ProjectItem();
  return root;
}

bool EditorArea::hasUnsavedWork(const EditorWrapper& w) {
  if(w.failedToOpen())
    return false;
  return w.editor().isModified() || (w.isOpened() && w.item().storageRef().keepsDocumentOverUnreadableFile());
}

std::string EditorArea::tabTitle(size_t index) const {
  // An editor that never opened its item has no title of its own: the tab is the file's.
  std::string title = wrappers[index]->edit->title();
  return title.empty() ? wrappers[index]->item().name() : title;
}

void EditorArea::saveAgain(EditorWrapper& w) {
  if(w.editor().saveWhenReady())
    return;
  // Written at once: what waited for it learns so as from a save left for later.
  savedLater(w);
}

void EditorArea::stopWaitingForSave(EditorWrapper& w) {
  closeAfterSave.erase(std::remove(closeAfterSave.begin(), closeAfterSave.end(), &w), closeAfterSave.end());
  if(std::find(savesBeforeAll.begin(), savesBeforeAll.end(), &w) != savesBeforeAll.end()) {
    savesBeforeAll.clear();
    afterSaves = nullptr;
  }
}

bool EditorArea::closeTab(size_t index) {
  if(index >= wrappers.size())
    return false;
  EditorWrapper* w = wrappers[index];
  // Nothing edited since a save began: the tab closes once it has worked, unasked.
  if(w->editor().isSaveRunning() && !hasUnsavedWork(*w)) {
    if(std::find(closeAfterSave.begin(), closeAfterSave.end(), w) == closeAfterSave.end())
      closeAfterSave.push_back(w);
    return false;
  }
  if(hasUnsavedWork(*w)) {
    const uint8_t answer = askSave(saveQuestion(w->item().name()));
    // The question ran a loop of its own: find the tab again.
    const auto at = std::find(wrappers.begin(), wrappers.end(), w);
    if(at == wrappers.end())
      return false;
    index = size_t(at - wrappers.begin());
    if(answer == QuestionBox::Cancel)
      return false;
    if(answer == QuestionBox::Yes) {
      // The window does not wait for the save: the tab closes once it has worked.
      if(w->editor().saveWhenReady()) {
        if(std::find(closeAfterSave.begin(), closeAfterSave.end(), w) == closeAfterSave.end())
          closeAfterSave.push_back(w);
        return false;
      }
      if(!toldSaved(*w)) {
        // Refused over another program's change: closed once the edits kept over it are saved.
        if(w->editor().saveMetOutsideChange() &&
           std::find(closeAfterSave.begin(), closeAfterSave.end(), w) == closeAfterSave.end())
          closeAfterSave.push_back(w);
        return false;
      }
    }
    if(answer == QuestionBox::No)
      w->item().restoreSafe();
  }
  removeTab(*w);
  return true;
}

void EditorArea::removeTab(EditorWrapper& w) {
  const auto at = std::find(wrappers.begin(), wrappers.end(), &w);
  if(at == wrappers.end())
    return;
  const size_t index   = size_t(at - wrappers.begin());
  size_t       current = tabs->currentIndex();
  destroyWrapper(index);
  rebuildTabs();
  if(index < current)
    --current;
  if(current >= wrappers.size())
    current = wrappers.empty() ? 0 : wrappers.size() - 1;
  setCurrentTab(wrappers.empty() ? wrappers.size() : current);
}

void EditorArea::destroyWrapper(size_t index) {
  EditorWrapper* w = wrappers[index];
  wrappers.erase(wrappers.begin() + std::ptrdiff_t(index));
  for(std::vector<EditorWrapper*>* waiting : {&closeAfterSave, &savesBeforeAll})
    waiting->erase(std::remove(waiting->begin(), waiting->end(), w), waiting->end());
  host->removeWidget(w);
}

void EditorArea::closeAll() {
  while(!wrappers.empty())
    destroyWrapper(wrappers.size() - 1);
  if(tabs != nullptr)
    tabs->syncTabs();
}

bool EditorArea::askSaveChanges(std::function<void()> then) {
  const ProjectItem keptProject = projectKeptWithoutTab();
  const bool        projectKept = keptProject.kind() == AssetKind::Project;
  if(wrappers.empty() && !projectKept)
    return false;
  std::vector<EditorWrapper*> modified;
  // Saves already running with nothing edited since they began are waited for, unasked.
  std::vector<EditorWrapper*> later;
  for(EditorWrapper* w : wrappers)
    if(hasUnsavedWork(*w))
      modified.push_back(w);
    else if(w->editor().isSaveRunning())
      later.push_back(w);
  const auto waitForLater = [&] {
    if(later.empty())
      return false;
    savesBeforeAll = std::move(later);
    afterSaves     = std::move(then);
    return true;
  };
  if(modified.empty() && !projectKept)
    return waitForLater();

  const size_t      asked    = modified.size() + (projectKept ? 1 : 0);
  const std::string question = asked > 1     ? std::string("Save changes to project?")
                               : projectKept ? saveQuestion(keptProject.name())
                                             : saveQuestion(modified.front()->item().name());
  const uint8_t     answer   = askSave(question);
  if(answer == QuestionBox::Cancel)
    return true;
  // The question ran a loop of its own: a save may have ended, or a tab closed, meanwhile.
  later.erase(std::remove_if(later.begin(), later.end(),
                             [&](EditorWrapper* w) {
                               return std::find(wrappers.begin(), wrappers.end(), w) == wrappers.end() ||
                                      !w->editor().isSaveRunning();
                             }),
              later.end());
  if(answer == QuestionBox::Yes) {
    ProjectItem::SaveReport report;
    if(projectKept && keptProject.storageRef().keepsDocumentOverUnreadableFile() && !keptProject.saveSafe(&report)) {
      tellNotSaved(keptProject.name(), report.reason);
      return true;
    }
    for(EditorWrapper* w : modified) {
      // A tab closed while the question was open is gone.
      if(std::find(wrappers.begin(), wrappers.end(), w) == wrappers.end())
        continue;
      // Saves the editors leave for later are waited for by the event loop, not here.
      if(w->editor().saveWhenReady())
        later.push_back(w);
      else if(!toldSaved(*w)) {
        // Refused over another program's change: waited for like a save left for later.
        if(!w->editor().saveMetOutsideChange())
          return true;
        later.push_back(w);
      }
    }
    tabs->syncTabs();
  }
  return waitForLater();
}

BaseEditor* EditorArea::currentEditor() const {
  for(EditorWrapper* w : wrappers)
    if(w->isVisible())
      return w->isOpened() && !w->failedToOpen() ? &w->editor() : nullptr;
  return nullptr;
}

void EditorArea::save() {
  // A failed save is told, as on closing: the user must not believe the work is on disk.
  // A save left for later is told when it ends.
  for(EditorWrapper* w : wrappers)
    if(w->isVisible() && w->isOpened()) {
      // Nothing of the file was read: writing the empty editor over it would destroy it.
      if(w->failedToOpen()) {
        Log::e("unable to save file: \"", w->item().name(), "\": it could not be opened: ", w->openFailure());
        tellNotSaved(*w, "it could not be opened: " + w->openFailure());
        return;
      }
      if(!w->editor().saveWhenReady())
        toldSaved(*w);
      return;
    }
}

void EditorArea::undo() {
  if(BaseEditor* e = currentEditor())
    e->undo();
}

void EditorArea::redo() {
  if(BaseEditor* e = currentEditor())
    e->redo();
}

bool EditorArea::canExport() const {
  // The kinds whose editors export; a tab of another kind, or none, has nothing to export.
  for(const EditorWrapper* w : wrappers)
    if(w->isVisible())
      return w->item().kind() == AssetKind::PaintMesh || w->item().kind() == AssetKind::NodeMaterial;
  return false;
}

void EditorArea::exportItem() {
  if(!canExport()) {
    QuestionBox::ask("Nothing to export\nopen a paint mesh or a node material first", QuestionBox::Ok);
    return;
  }
  if(BaseEditor* e = currentEditor())
    e->exportItem();
}

void EditorArea::updateToolAreas() {
  for(ToolArea* a : {left, right, bottom}) {
    bool any = false;
    for(size_t i = 0; i < a->widgetsCount(); ++i) {
      if(auto* g = dynamic_cast<ToolGroup*>(&a->widget(i)))
        g->updateTabs();
      any = any || a->widget(i).isVisible();
    }
    a->setVisible(a == target || any);
    // A side column is never narrower than the panels docked in it need.
    if(a != bottom)
      a->setMinimumSize(std::max(ToolArea::MinimumWidth, widestPanel(*a)), a->minSize().h);
  }
}

void EditorArea::projectsChanged() {
  if(projectTree != nullptr)
    projectTree->setVisible(workspace.hasUserProject());
  tabs->syncTabs();
  updateToolAreas();
}

void EditorArea::storeLayout() {
  for(ToolArea* a : {left, right, bottom}) {
    for(size_t i = 0; i < a->widgetsCount(); ++i)
      if(auto* g = dynamic_cast<ToolGroup*>(&a->widget(i)))
        g->storeLayout(a->side(), i);
    settings.setSideWeights(a->sizes(), a->side());
  }
  settings.setWeights(root->sizes(), mid->sizes());
  settings.save();
}

void EditorArea::dragOver(DropOverEvent& e) {
  if(dynamic_cast<ToolGroup*>(e.widget()) == nullptr) {
    e.ignore();
    return;
  }
  e.accept();
  ToolArea* previous = target;
  target             = nullptr;
  targetIndex        = -1;
  merge              = false;

  const Point p = e.pos();
  if(p.x < EdgeZone)
    target = left;
  if(p.x > w() - EdgeZone)
    target = right;
  if(p.y > h() - EdgeZone)
    target = bottom;
  for(ToolArea* a : {left, right, bottom})
    if(a->isVisibleInTree() && strictlyInside(rectIn(*a, *this), p))
      target = a;

  if(target != nullptr) {
    const Rect   r = rectIn(*target, *this);
    const Point  at{p.x - r.x, p.y - r.y};
    const size_t count = target->widgetsCount();
    if(target->orientation() == Vertical) {
      if(at.y < EdgeZone) {
        targetIndex = 0;
      } else {
        targetIndex = int(count);
        for(size_t i = 0; i < count; ++i) {
          const Widget& c = target->widget(i);
          if(!c.isVisible())
            continue;
          if(c.y() + EdgeZone >= at.y) {
            targetIndex = int(i);
            break;
          }
          if(at.y < c.y() + c.h() - EdgeZone) {
            targetIndex = int(i);
            merge       = true;
            break;
          }
        }
      }
    } else {
      if(at.x < EdgeZone) {
        targetIndex = 0;
      } else {
        targetIndex = int(count);
        for(size_t i = 0; i < count; ++i) {
          const Widget& c = target->widget(i);
          if(c.x() + EdgeZone >= at.x) {
            targetIndex = int(i);
            break;
          }
          if(at.x < c.x() + c.w() - EdgeZone) {
            targetIndex = int(i);
            merge       = true;
            break;
          }
        }
      }
    }
  }
  if(target != previous) {
    tabs->syncTabs();
    updateToolAreas();
  }
  update();
}

void EditorArea::dragLeave(DropOverEvent&) {
  target      = nullptr;
  targetIndex = -1;
  merge       = false;
  updateToolAreas();
  update();
}

void EditorArea::dropEvent(DropOverEvent& e) {
  auto* group = dynamic_cast<ToolGroup*>(e.widget());
  if(target == nullptr || group == nullptr) {
    e.ignore();
    return;
  }
  e.accept();
  const size_t count = target->widgetsCount();
  ToolGroup*   into  = nullptr;
  if(merge && targetIndex >= 0 && size_t(targetIndex) < count)
    into = dynamic_cast<ToolGroup*>(&target->widget(size_t(targetIndex)));
  if(into != nullptr && into != group) {
    // The dragged group, empty now, goes with the drag's overlay.
    into->takeCurrentFrom(*group);
  } else {
    if(Widget* from = group->owner())
      from->takeWidget(group);
    const size_t at = targetIndex < 0 ? count : std::min(size_t(targetIndex), target->widgetsCount());
    target->insertWidget(at, group);
  }
  target      = nullptr;
  targetIndex = -1;
  merge       = false;
  tabs->syncTabs();
  updateToolAreas();
  storeLayout();
}

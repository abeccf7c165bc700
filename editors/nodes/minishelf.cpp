#include "editors/nodes/minishelf.h"

#include "editors/nodes/utf8cut.h"

#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "gpu/resources.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

using namespace Tempest;

namespace {

constexpr std::string_view Attributes = "Attributes";
constexpr std::string_view Nameless   = "<nameless>";
// The row caption's buffer, terminator included.
constexpr size_t CaptionBufferSize = 256;

struct Group {
    const char*                                        category;
    std::initializer_list<std::pair<const char*, int>> titles; // title and op
    uint64_t                                           argument = 1;
};

// Calls of preset graphs carry the preset in the argument, so they stand one to a group.
const Group Palette[] = {
    {"", {{"Frame", 0}}, MiniShelf::FrameArgument},
    {"Const", {{"Vec1", 7}, {"Vec2", 8}, {"Vec3", 9}, {"Vec4", 10}}},
    {"Math", {{"+", 12}, {"-", 13}, {"*", 14}, {"/", 15}, {"dot", 16}, {"diff", 17}}},
    {"Math",
     {{"normalize", 24},
      {"sqrt", 25},
      {"all", 26},
      {"any", 27},
      {"fract", 28},
      {"floor", 29},
      {"ceil", 30},
      {"cos", 31},
      {"sin", 32},
      {"abs", 33}}},
    {"Conditional", {{"Switch", 34}, {"=", 18}, {"!=", 19}, {"<", 20}, {"<=", 21}, {">", 22}, {">=", 23}}},
    {"Generators",
     {{"Perlin noise", 37},
      {"Simplex noise", 45},
      {"White noise", 38},
      {"Blue noise", 39},
      {"Anisotropic noise", 40},
      {"Cells #1", 46},
      {"Cells #2", 47},
      {"Cells #3", 48}}},
    {"Generators", {{"Crystal #1", 5}}, 3},
    {"Generators",
     {{"Crystal #2", 49},
      {"Shape", 50},
      {"Tile sampler", 62},
      {"Pixel noise", 66},
      {"Fractal noise", 67},
      {"Polygon", 68}}},
    {"Generators", {{"Checker", 5}}, 6},
    {"Filters", {{"Blend", 5}}, 2},
    {"Filters", {{"Direction blur", 35}}},
    {"Filters", {{"Blur", 5}}, 1},
    {"Filters",
     {{"Slope blur", 36},
      {"Direction warp", 42},
      {"Warp", 43},
      {"Dilation", 59},
      {"Curvature", 60},
      {"Transform 2d", 61},
      {"Mirror", 65},
      {"Distance", 76}}},
    {"Filters", {{"Invert", 5}}, 9},
    {"Filters", {{"Luminance", 5}}, 10},
    {"Filters", {{"Clamp", 5}}, 11},
    {"Filters", {{"Cartesian to polar", 77}, {"Polar to Cartesian", 78}}},
    {"Fill",
     {{"Fill", 69},
      {"Fill to bbox size", 70},
      {"Fill to gradient", 71},
      {"Fill to position", 72},
      {"Fill to color", 73},
      {"Fill to random color", 74},
      {"Fill mapper", 75}}},
    {"Gradient", {{"Gradient linear #1", 5}}, 4},
    {"Gradient", {{"Gradient linear #2", 5}}, 5},
    {"Gradient", {{"Gradient linear #3", 63}, {"Gradient map", 64}}},
    {"Histogram", {{"Histogram scan", 5}}, 7},
    {"Histogram", {{"Histogram range", 5}}, 8},
    {"Mesh",
     {{"Position", 51}, {"Normals", 52}, {"ID", 53}, {"Thickness", 55}, {"Ambient occlusion", 56}, {"Texcoord", 11}}},
    {"Channels", {{"RGBA Split", 57}, {"RGBA Merge", 58}}},
    {"Painter", {{"Layer mask", 79}}},
    {"", {{"Levels", 44}, {"Height to normal", 41}}},
};

constexpr std::array<std::string_view, 12> PresetPaths = {
    "",
    "nodes/blur.nmat",
    "nodes/blend.nmat",
    "nodes/crystal_1.nmat",
    "nodes/gradient1.nmat",
    "nodes/gradient2.nmat",
    "nodes/checker.nmsk",
    "nodes/histogram_scan.nmsk",
    "nodes/histogram_range.nmsk",
    "nodes/invert.nmsk",
    "nodes/luminance.nmat",
    "nodes/clamp.nfn",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Where the filter occurs in the text, comparing ASCII letters without case; npos when nowhere.
size_t find(std::string_view text, std::string_view filter) {
  if(filter.size() > text.size())
    return std::string_view::npos;
  for(size_t i = 0; i + filter.size() <= text.size(); ++i) {
    bool same = true;
    for(size_t k = 0; k < filter.size() && same; ++k)
      same = lower(text[i + k]) == lower(filter[k]);
    if(same)
      return i;
  }
  return std::string_view::npos;
}

}

MiniShelf::Btn::Btn(size_t row) : index(row) {
  setButtonType(WidgetState::T_FlatButton);
  onClick.connect([this] { emitClick(); });
}

MiniShelf::Delegate::Delegate() {
  for(const Group& g : Palette)
    for(const auto& [title, op] : g.titles)
      rows.push_back(Row{g.category, title, uint16_t(op), g.argument});
  rebuildRows();
}

void MiniShelf::Delegate::setFilter(std::string_view text) {
  filter = std::string(text);
  rebuildRows();
}

bool MiniShelf::Delegate::matchScore(std::string_view category, std::string_view title, uint16_t& rank) const {
  rank = 0;
  if(filter.empty())
    return category.empty() || expanded.count(std::string(category)) != 0;
  const size_t at = find(title, filter);
  if(at == 0)
    rank = 1;
  else if(at != std::string_view::npos)
    rank = 2;
  else if(!category.empty() && find(category, filter) != std::string_view::npos)
    rank = 3;
  else
    return false;
  return true;
}

void MiniShelf::Delegate::add(const Row& r, std::string& previous, bool header) {
  if(header && r.category != previous && !r.category.empty() && filter.empty())
    visible.push_back(VisibleRow{r.category, std::string(), 0, 1, 0});
  previous      = r.category;
  uint16_t rank = 0;
  if(matchScore(r.category, r.title, rank))
    visible.push_back(VisibleRow{r.category, r.title, r.op, r.argument, rank});
}

void MiniShelf::Delegate::rebuildRows() {
  visible.clear();
  std::string previous;
  if(graph != nullptr)
    for(size_t i = 0; i < graph->arguments.size(); ++i) {
      const std::string& name = graph->arguments[i].name;
      add(Row{std::string(Attributes), name.empty() ? std::string(Nameless) : name, ArgumentOp, i}, previous, true);
    }
  for(const Row& r : rows)
    add(r, previous, true);
  std::stable_sort(visible.begin(), visible.end(),
                   [](const VisibleRow& a, const VisibleRow& b) { return a.rank < b.rank; });
}

Widget* MiniShelf::Delegate::createView(size_t position) {
  auto*             b   = new Btn(position);
  const VisibleRow& r   = visible[position];
  const Resources*  res = Resources::instance();
  if(r.isHeader()) {
    b->setText(r.category);
    if(res != nullptr)
      b->setIcon(expanded.count(r.category) != 0 ? res->tri_open : res->tri_close);
  } else {
    const std::string caption = r.category.empty() ? r.title : r.category + "." + r.title;
    b->setText(std::string_view(caption).substr(0, utf8PrefixWithin(caption, CaptionBufferSize - 1)));
    if(res != nullptr)
      b->setIcon(res->smart_mask);
  }
  b->clicked.connect([this](size_t i) { activate(i); });
  return b;
}

void MiniShelf::Delegate::activate(size_t i) {
  if(i >= visible.size())
    return;
  const VisibleRow r = visible[i];
  if(r.op == FrameOp && r.argument == FrameArgument) {
    onFrameChosen();
  } else if(r.op == PresetOp) {
    onItemChosen(presetItem(r.argument));
  } else if(r.op == ArgumentOp) {
    onArgumentChosen(r.argument);
  } else if(r.op != FrameOp) {
    onKindChosen(r.op);
  } else {
    if(!expanded.erase(r.category))
      expanded.insert(r.category);
    rebuildRows();
    onInvalidateView();
  }
}

void MiniShelf::Overlay::mouseDownEvent(MouseEvent&) { shelf.close(); }

MiniShelf::MiniShelf() {
  setLayout(Vertical);
  search  = &addWidget(new LineEdit());
  rowList = &addWidget(new ListView(Vertical));
  del     = &rowList->setDelegate(new Delegate());
  search->onTextChanged.connect([this](const std::string& t) { onSearchChanged(t); });
  search->onEnter.connect([this](const std::string&) { activateFirst(); });
  del->onKindChosen.connect([this](uint16_t k) { chooseKind(k); });
  del->onItemChosen.connect([this](const ProjectItem& i) { chooseItem(i); });
  del->onArgumentChosen.connect([this](uint64_t a) { chooseArgument(a); });
  del->onFrameChosen.connect([this] { chooseFrame(); });
  resize(300, 350);
}

MiniShelf::~MiniShelf() {
  if(overlay != nullptr) {
    Overlay* o = std::exchange(overlay, nullptr);
    o->takeWidget(this);
    delete o;
  }
}

void MiniShelf::exec(const Designer::NodeGraph* graph, const Point& p) {
  if(overlay != nullptr)
    return;
  auto* o = new Overlay(*this);
  o->addWidget(this);
  overlay = o;

  del->setGraph(graph);
  del->rebuildRows();
  rowList->invalidateView();

  setPosition(p);
  SystemApi::addOverlay(o);
  search->setFocus(true);

  ModalLoop modal;
  WidgetRef alive(this);
  loop = &modal;
  modal.exec();
  if(!alive)
    return;
  loop = nullptr;
  if(overlay != nullptr) {
    Overlay* done = std::exchange(overlay, nullptr);
    done->takeWidget(this);
    delete done;
  }
}

void MiniShelf::activateFirst() {
  if(del->size() != 0)
    del->activate(0);
}

void MiniShelf::onSearchChanged(const std::string& text) {
  del->setFilter(text);
  rowList->invalidateView();
}

void MiniShelf::chooseKind(uint16_t kind) {
  result = kind;
  close();
}

void MiniShelf::chooseItem(const ProjectItem& chosen) {
  item   = chosen;
  result = PresetOp;
  close();
}

void MiniShelf::chooseArgument(uint64_t index) {
  argument = index;
  result   = ArgumentOp;
  close();
}

void MiniShelf::chooseFrame() {
  frame  = true;
  result = FrameOp;
  close();
}

void MiniShelf::close() {
  if(loop != nullptr)
    loop->exit(0);
}

std::string_view MiniShelf::presetPath(uint64_t argument) {
  return argument < PresetPaths.size() ? PresetPaths[argument] : std::string_view();
}

ProjectItem MiniShelf::presetItem(uint64_t argument) {
  const std::string_view path = presetPath(argument);
  const Workspace*       ws   = Workspace::instance();
  if(path.empty() || ws == nullptr || ws->projects().empty())
    return ProjectItem();
  return ws->projects().front().findItem(path);
}

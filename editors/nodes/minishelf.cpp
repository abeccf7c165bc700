/*
 * Runs the add-node palette as a modal popup and records what the user picked. The delegate
 * flattens the static Palette table into rows once, then derives the visible rows from them, the
 * graph's argument names, the filter and the expanded categories. A click or Enter reaches
 * Delegate::activate, whose signals lead to the choose methods; these store the result and call
 * close(), which ends the loop that exec is waiting in. exec then takes the overlay down, and the
 * caller reads the result from the palette. Whoever changes the visible rows must also invalidate
 * the list view, as rebuildRows does not.
 */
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
// Stands in for an empty argument name, because a visible row with an empty title counts as a
// category header.
constexpr std::string_view Nameless   = "<nameless>";
// The row caption's buffer, terminator included.
constexpr size_t CaptionBufferSize = 256;

using Designer::NodeKind;

// The preset graphs of the standard library that call rows add, by the argument of their row.
enum Preset : uint64_t {
  // Starts at 1 so that 0 maps to the empty path. Blur therefore equals MiniShelf::NoArgument,
  // which does no harm because an argument is read as a preset only in rows whose op is PresetOp.
  Blur = 1,
  Blend,
  Crystal1,
  GradientLinear1,
  GradientLinear2,
  Checker,
  HistogramScan,
  HistogramRange,
  Invert,
  Luminance,
  Clamp,
  PresetEnd,
};

// Indexed by Preset, so the order must match the enum. An enumerator added without a path here
// leaves an empty entry at the end, and presetItem answers that with the null item.
constexpr std::array<std::string_view, PresetEnd> PresetPaths = {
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

// Consecutive groups of one category share a single header, so a category may be split to keep its
// rows in order around a preset call. Groups of the same category must stay adjacent, or its
// header would appear twice. An empty category gets no header, and its rows show whenever there is
// no filter.
struct Group {
    const char*                                             category;
    std::initializer_list<std::pair<const char*, NodeKind>> titles; // title and the kind added
    uint64_t                                                argument = MiniShelf::NoArgument;
};

// Calls of preset graphs carry the preset in the argument, so they stand one to a group. The
// frame is no node: its row stands on the kind no node has.
const Group Palette[] = {
    {"", {{"Frame", NodeKind::Invalid}}, MiniShelf::FrameArgument},
    {"Const", {{"Vec1", NodeKind::Vec1}, {"Vec2", NodeKind::Vec2}, {"Vec3", NodeKind::Vec3}, {"Vec4", NodeKind::Vec4}}},
    {"Math",
     {{"+", NodeKind::Add},
      {"-", NodeKind::Sub},
      {"*", NodeKind::Mul},
      {"/", NodeKind::Div},
      {"dot", NodeKind::Dot},
      {"diff", NodeKind::Diff}}},
    {"Math",
     {{"normalize", NodeKind::Normalize},
      {"sqrt", NodeKind::Sqrt},
      {"all", NodeKind::All},
      {"any", NodeKind::Any},
      {"fract", NodeKind::Fract},
      {"floor", NodeKind::Floor},
      {"ceil", NodeKind::Ceil},
      {"cos", NodeKind::Cos},
      {"sin", NodeKind::Sin},
      {"abs", NodeKind::Abs}}},
    {"Conditional",
     {{"Switch", NodeKind::Cond},
      {"=", NodeKind::Eq},
      {"!=", NodeKind::NEq},
      {"<", NodeKind::Less},
      {"<=", NodeKind::LEq},
      {">", NodeKind::Greater},
      {">=", NodeKind::GEq}}},
    {"Generators",
     {{"Perlin noise", NodeKind::Perlin},
      {"Simplex noise", NodeKind::Simplex},
      {"White noise", NodeKind::WNoise},
      {"Blue noise", NodeKind::BNoise},
      {"Anisotropic noise", NodeKind::ANoise},
      {"Cells #1", NodeKind::Cells1},
      {"Cells #2", NodeKind::Cells2},
      {"Cells #3", NodeKind::Cells3}}},
    {"Generators", {{"Crystal #1", NodeKind::Function}}, Crystal1},
    {"Generators",
     {{"Crystal #2", NodeKind::Crystal2},
      {"Shape", NodeKind::Shape},
      {"Tile sampler", NodeKind::TileSampler},
      {"Pixel noise", NodeKind::PixelRand},
      {"Fractal noise", NodeKind::FractialNoise},
      {"Polygon", NodeKind::Polygon}}},
    {"Generators", {{"Checker", NodeKind::Function}}, Checker},
    {"Filters", {{"Blend", NodeKind::Function}}, Blend},
    {"Filters", {{"Direction blur", NodeKind::Blur}}},
    {"Filters", {{"Blur", NodeKind::Function}}, Blur},
    {"Filters",
     {{"Slope blur", NodeKind::SlopeBlur},
      {"Direction warp", NodeKind::DirWarp},
      {"Warp", NodeKind::Warp},
      {"Dilation", NodeKind::Dilation},
      {"Curvature", NodeKind::Curvature},
      {"Transform 2d", NodeKind::Transform2d},
      {"Mirror", NodeKind::Mirror},
      {"Distance", NodeKind::Distance}}},
    {"Filters", {{"Invert", NodeKind::Function}}, Invert},
    {"Filters", {{"Luminance", NodeKind::Function}}, Luminance},
    {"Filters", {{"Clamp", NodeKind::Function}}, Clamp},
    {"Filters", {{"Cartesian to polar", NodeKind::Cartesian2Polar}, {"Polar to Cartesian", NodeKind::Polar2Cartesian}}},
    {"Fill",
     {{"Fill", NodeKind::Fill},
      {"Fill to bbox size", NodeKind::FillToSize},
      {"Fill to gradient", NodeKind::FillToGradient},
      {"Fill to position", NodeKind::FillToPosition},
      {"Fill to color", NodeKind::FillToColor},
      {"Fill to random color", NodeKind::FillToRandColor},
      {"Fill mapper", NodeKind::FillToMap}}},
    {"Gradient", {{"Gradient linear #1", NodeKind::Function}}, GradientLinear1},
    {"Gradient", {{"Gradient linear #2", NodeKind::Function}}, GradientLinear2},
    {"Gradient", {{"Gradient linear #3", NodeKind::GradientLinear}, {"Gradient map", NodeKind::GradientMap}}},
    {"Histogram", {{"Histogram scan", NodeKind::Function}}, HistogramScan},
    {"Histogram", {{"Histogram range", NodeKind::Function}}, HistogramRange},
    {"Mesh",
     {{"Position", NodeKind::MeshPosition},
      {"Normals", NodeKind::MeshNormal},
      {"ID", NodeKind::MeshIdMap},
      {"Thickness", NodeKind::MeshThickness},
      {"Ambient occlusion", NodeKind::MeshAmbient},
      {"Texcoord", NodeKind::TexCoord}}},
    {"Channels", {{"RGBA Split", NodeKind::RgbaSplit}, {"RGBA Merge", NodeKind::RgbaMerge}}},
    {"Painter", {{"Layer mask", NodeKind::LayerMask}}},
    {"", {{"Levels", NodeKind::Levels}, {"Height to normal", NodeKind::HtoNorm}}},
};

// Bytes outside A to Z pass unchanged, so the bytes of multi-byte UTF-8 characters must match
// exactly.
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
  // Relays the plain click as one that carries the row index, which is what Delegate::activate
  // needs.
  onClick.connect([this] { emitClick(); });
}

MiniShelf::Delegate::Delegate() {
  for(const Group& g : Palette)
    for(const auto& [title, op] : g.titles)
      rows.push_back(Row{g.category, title, uint16_t(op), g.argument});
  // No category is expanded yet, so this first list holds the rows without a category and the
  // closed headers.
  rebuildRows();
}

void MiniShelf::Delegate::setFilter(std::string_view text) {
  filter = std::string(text);
  rebuildRows();
}

// Without a filter a row shows when its category is expanded or empty, and the rank stays 0. With
// one, a title that starts with the filter ranks 1, a title containing it elsewhere 2, and a match
// in the category alone 3. For "fil", "Fill" gets 1 and "Blend" gets 3 through "Filters".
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
  // The header is added before the row's own visibility is tested, so a collapsed category still
  // has something to click. A search shows no headers, since sorting by rank mixes the categories.
  if(header && r.category != previous && !r.category.empty() && filter.empty())
    visible.push_back(VisibleRow{r.category, std::string(), FrameOp, NoArgument, 0});
  // Updated for hidden rows too; otherwise each row of a collapsed category would add its header
  // again.
  previous      = r.category;
  uint16_t rank = 0;
  if(matchScore(r.category, r.title, rank))
    visible.push_back(VisibleRow{r.category, r.title, r.op, r.argument, rank});
}

void MiniShelf::Delegate::rebuildRows() {
  visible.clear();
  std::string previous;
  for(size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // The argument of such a row is its index in the graph's argument list, which chooseArgument
    // later hands to the caller.
    add(Row{std::string(Attributes), name.empty() ? std::string(Nameless) : name, ArgumentOp, i}, previous, true);
  }
  for(const Row& r : rows)
    add(r, previous, true);
  // The sort must be stable: rows of equal rank keep the palette's order, and without a filter,
  // where all ranks are 0, headers stay above their rows.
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
    // A row reads as category and title joined by a dot, such as "Math.dot". The cut keeps it to
    // 255 bytes, one less than the buffer, to leave room for the terminator.
    const std::string caption = r.category.empty() ? r.title : r.category + "." + r.title;
    b->setText(std::string_view(caption).substr(0, utf8PrefixWithin(caption, CaptionBufferSize - 1)));
    if(res != nullptr)
      b->setIcon(res->smart_mask);
  }
  b->clicked.connect([this](size_t i) { activate(i); });
  return b;
}

void MiniShelf::Delegate::activate(size_t i) {
  // Guards against an index that no longer fits, as the visible rows may have shrunk since the
  // button was made.
  if(i >= visible.size())
    return;
  // A copy, so that the row stays valid if visible is rebuilt while the choice is handled.
  const VisibleRow r = visible[i];
  // The order of these tests matters. Frame row and headers share FrameOp and differ only in the
  // argument, so the frame is tested first, and what falls through to the last branch is a header.
  if(r.op == FrameOp && r.argument == FrameArgument) {
    onFrameChosen();
  } else if(r.op == PresetOp) {
    onItemChosen(presetItem(r.argument));
  } else if(r.op == ArgumentOp) {
    onArgumentChosen(r.argument);
  } else if(r.op != FrameOp) {
    onKindChosen(r.op);
  } else {
    // Toggles the category: erase returns 0 when it was not expanded, and then it is inserted.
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
    // The palette is a child of the overlay, so it is taken out first; deleting the overlay then
    // does not touch the widget already being destroyed.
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

  std::vector<std::string> names;
  if(graph != nullptr)
    for(const Designer::Argument& a : graph->arguments)
      names.push_back(a.name);
  // The filter and the expanded categories carry over from an earlier exec; only the argument
  // names are replaced, and the rows are rebuilt from all three.
  del->setArguments(std::move(names));
  del->rebuildRows();
  rowList->invalidateView();

  setPosition(p);
  SystemApi::addOverlay(o);
  search->setFocus(true);

  ModalLoop modal;
  // The nested loop handles arbitrary events, one of which may destroy the palette. In that case
  // no member may be touched afterwards, and the destructor has already removed the overlay.
  WidgetRef alive(this);
  loop = &modal;
  modal.exec();
  if(!alive)
    return;
  // The loop is a local of this call, so the pointer is dropped before it dangles; from here on
  // close() does nothing.
  loop = nullptr;
  if(overlay != nullptr) {
    Overlay* done = std::exchange(overlay, nullptr);
    // Detached before the delete so that the palette survives its overlay and the caller can still
    // read the choice.
    done->takeWidget(this);
    delete done;
  }
}

void MiniShelf::activateFirst() {
  // While searching, row 0 is the best match: "blur" picks "Blur" ahead of "Direction blur".
  // Without a filter it may be the "Attributes" header, which Enter then expands or collapses.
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
  // A preset not found in the library arrives here as the null item, and the result is PresetOp
  // all the same.
  item   = chosen;
  result = PresetOp;
  close();
}

void MiniShelf::chooseArgument(uint64_t index) {
  // The index refers to the argument names copied when exec opened the palette.
  argument = index;
  result   = ArgumentOp;
  close();
}

void MiniShelf::chooseFrame() {
  frame  = true;
  result = FrameOp;
  close();
}

// Only asks the loop to exit; exec removes the overlay once the loop has returned. Without a
// running loop this does nothing.
void MiniShelf::close() {
  if(loop != nullptr)
    loop->exit(0);
}

std::string_view MiniShelf::presetPath(uint64_t argument) {
  // Both 0 and values from PresetEnd up give an empty path. The views point at string literals, so
  // they stay valid for the whole run.
  return argument < PresetPaths.size() ? PresetPaths[argument] : std::string_view();
}

ProjectItem MiniShelf::presetItem(uint64_t argument) {
  const std::string_view path = presetPath(argument);
  const Workspace*       ws   = Workspace::instance();
  if(path.empty() || ws == nullptr || ws->projects().empty())
    return ProjectItem();
  // The standard library is looked up as the first open project, the same rule MaterialView uses
  // for its meshes.
  return ws->projects().front().findItem(path);
}

/*
 * Builds the start page from two columns, recent projects on the left and a 300-pixel column of
 * actions and links on the right, and reports clicks outward as signals. A click on a recent row
 * carries an index to RecentDelegate, which turns it into a path that the page passes on through
 * onOpenRecent. The two action buttons are forwarded without arguments, whereas the link buttons
 * open their page themselves. The recent projects are copied from Settings during construction, so
 * a later change there does not reach an existing page.
 */
#include "ui/window/pages/wellcomepage.h"

#include "app/settings.h"
#include "app/shellservices.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "ui/widgets/iconbutton.h"
#include "ui/window/questionbox.h"

using namespace Tempest;

namespace {

// Taking a pointer to member delays the access until the instance is known to exist; without one
// the button gets an empty icon.
Icon iconOf(Icon Resources::*which) {
  if(const Resources* res = Resources::instance())
    return res->*which;
  return Icon();
}

}

const char* const WellcomePage::LinkUrls[3] = {
    "https://zorvamaterials.example/community/gallery",
    "https://zorvamaterials.example/community/news",
    "https://zorvamaterials.example/community/chat",
};

WellcomePage::RecentDelegate::RecentDelegate() : RecentDelegate(Settings::instance().recent) {}

WellcomePage::RecentDelegate::RecentDelegate(std::vector<std::filesystem::path> paths) : paths(std::move(paths)) {}

WellcomePage::RecentDelegate::~RecentDelegate() = default;

Widget* WellcomePage::RecentDelegate::createView(size_t position) {
  auto* row = new RecentItm(position, paths[position]);
  row->onRowClick.connect(this, &RecentDelegate::rowClicked);
  return row;
}

void WellcomePage::RecentDelegate::rowClicked(size_t index, Widget*) {
  if(index >= paths.size())
    return;
  // The receivers may rebuild the list; the path is kept for them.
  const std::filesystem::path path = paths[index];
  onItemSelected(index);
  onOpenProject(path);
}

WellcomePage::RecentItm::RecentItm(size_t index, const std::filesystem::path& path) : index(index) {
  // For /work/rusty.prj the title is rusty, the description the whole path and the object name
  // recent:rusty. Projects of the same name in two folders share title and object name; only the
  // description tells them apart.
  setTitle(path.stem().string());
  setDescription(path.string());
  setObjectName("recent:" + path.stem().string());
  // The folders give way first: the project file's name says which project it is.
  descriptionLabel().setElide(Painter::ElidePath);
  descriptionLabel().setMaxLines(1);
  setMargins(Margin(44, 4, 4, 4));
  setMinimumSize(0, 64);
}

WellcomePage::RecentItm::~RecentItm() = default;

// The index is the row's position in the delegate's paths, so it must go back unchanged for
// rowClicked to find the project.
void WellcomePage::RecentItm::emitClick() { onRowClick(size_t(index), this); }

WellcomePage::ZrvIcon::ZrvIcon() {
  setSizeHint(42, 42);
  setSizePolicy(Fixed, Fixed);
}

WellcomePage::ZrvIcon::~ZrvIcon() = default;

void WellcomePage::ZrvIcon::paintEvent(PaintEvent& e) {
  const Resources* res = Resources::instance();
  if(res == nullptr || res->logo.isEmpty())
    return;
  Painter p(e);
  p.setBrush(Brush(res->logo.sprite(w(), h())));
  p.drawRect(0, 0, w(), h());
}

WellcomePage::WellcomePage() {
  auto& left = addWidget(new Widget());
  left.setLayout(Vertical);
  left.setMargins(8);

  auto& logoRow = left.addWidget(new Widget());
  logoRow.setLayout(Horizontal);
  logoRow.setMargins(0);
  logoRow.setMinimumSize(0, 42);
  logoRow.setSizeHint(0, 42);
  logoRow.setSizePolicy(Preferred, Fixed);
  logoRow.setSpacing(style().metrics().margin);
  logoRow.addWidget(new ZrvIcon());
  auto& product = logoRow.addWidget(new Label("Zorva materials"));
  Font  large   = Application::font();
  large.setPixelSize(24);
  product.setFont(large);

  recent = &left.addWidget(new ListView(Vertical));
  recent->setObjectName("recent-projects");
  auto& rows = recent->setDelegate(new RecentDelegate());
  rows.onOpenProject.connect([this](const std::filesystem::path& p) { onOpenRecent(p); });

  auto& right = addWidget(new Widget());
  right.setLayout(Vertical);
  right.setSpacing(16);
  right.setMinimumSize(300, 0);
  right.setSizeHint(300, 0);
  right.setSizePolicy(Fixed, Preferred);
  right.setMargins(Margin(8, 8, 52, 8));

  open = &right.addWidget(new ActionButton());
  open->setObjectName("open-project");
  open->setTitle("Open project");
  open->setDescription("Open existing ZorvaMaterials project");
  open->setIcon(iconOf(&Resources::folder));
  open->onClick.connect([this] { onOpenProject(); });

  create = &right.addWidget(new ActionButton());
  create->setObjectName("new-project");
  create->setTitle("New project");
  create->setDescription("Create a new project from template");
  create->setIcon(iconOf(&Resources::add));
  create->onClick.connect([this] { onNewProject(); });

  right.addWidget(new Widget());

  auto& linkRow = right.addWidget(new Widget());
  linkRow.setLayout(Horizontal);
  linkRow.setMargins(0);
  linkRow.setMinimumSize(0, 64);
  linkRow.setSizeHint(0, 64);
  linkRow.setSizePolicy(Preferred, Fixed);
  linkRow.addWidget(new Widget());
  // Both arrays run parallel to LinkUrls: entry i of all three describes one button, so a
  // reordering has to be made in each of them.
  Icon Resources::*const linkIcons[3] = {&Resources::instagramm, &Resources::twitter, &Resources::discord};
  const char* const      linkTips[3]  = {"Gallery of the community's materials", "News", "Chat with the community"};
  for(size_t i = 0; i < 3; ++i) {
    Button& b = linkRow.addWidget(makeIconButton(iconOf(linkIcons[i])));
    b.setMinimumSize(64, 64);
    b.setMaximumSize(64, 64);
    b.setSizeHint(64, 64);
    b.setToolTip(linkTips[i]);
    // The pointer is copied into the handler; it points at a string literal, which outlives the
    // button.
    b.onClick.connect([url = LinkUrls[i]] { openPageOrTell(url); });
    links[i] = &b;
  }
  linkRow.addWidget(new Widget());

  setSpacing(0);
  setMargins(0);
  setLayout(Horizontal);
}

WellcomePage::~WellcomePage() = default;

// Covers all but the right column. The 300 has to match the width fixed in the constructor, and
// the zero margins and spacing there make the columns meet at exactly this edge.
void WellcomePage::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w() - 300, h());
}

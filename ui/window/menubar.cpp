/*
 * Lays out three buttons in a bar and opens a drop-down menu under the one clicked. The entries
 * are tables that pair a text with a member function of ApplicationActions, and fillMenu turns
 * them into menu items, leaving it to its caller what a pick does. buildMenu runs the action at
 * once, while openMenu remembers it until the menu has closed. Menus are filled anew for each
 * opening, which keeps shortcut texts and enabled states current.
 */
#include "ui/window/menubar.h"

#include "app/settings.h"
#include "gpu/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/painter.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/window/applicationactions.h"

#include <algorithm>

using namespace Tempest;

MenuBar::Menu::Menu(const Font& font) : fnt(font) {}

Menu::ItemButton* MenuBar::Menu::createItem(Item& item) {
  ItemButton* b = Tempest::Menu::createItem(item);
  b->setFont(fnt);
  b->setMinimumSize(0, MinItemHeight);
  b->setMargins(Margin(16, 16, 8, 8));
  return b;
}

MenuBar::MenuBar(ApplicationActions& actions, const Settings& settings, const Font& font, const Icon& moreIcon)
  : actions(actions), settings(settings), fnt(font) {
  // Caps the height at 27 and leaves the maximum width as it was.
  setMaximumSize(maxSize().w, 27);
  // The bar is one button high: margins would cut into the buttons.
  setMargins(0);
  setLayout(Horizontal);

  auto textButton = [this](const char* text) {
    auto* b = new Button(text);
    b->setButtonType(WidgetState::T_FlatButton);
    b->setSizePolicy(Fixed, Preferred);
    b->setFont(fnt);
    b->setTextColor(Resources::palette[Resources::Text]);
    return &addWidget(b);
  };
  file = textButton("File");
  edit = textButton("Edit");
  more = &addWidget(makeIconButton(moreIcon));
  file->setObjectName("menu-file");
  edit->setObjectName("menu-edit");
  more->setObjectName("menu-more");
  addWidget(new Widget());

  file->onClick.connect([this] { openMenu(FileMenu); });
  edit->onClick.connect([this] { openMenu(EditMenu); });
  more->onClick.connect([this] { openMenu(MoreMenu); });
  // Measures the children, so it comes after the last addWidget.
  fitToChildren();
}

MenuBar::~MenuBar() = default;

Button& MenuBar::button(Which which) const {
  switch(which) {
  case FileMenu:
    return *file;
  case EditMenu:
    return *edit;
  case MoreMenu:
    break;
  }
  // Reached for MoreMenu, and outside the switch so that the function returns a button on every
  // path.
  return *more;
}

void MenuBar::buildMenu(Which which, Tempest::Menu& m) const {
  fillMenu(which, m, [this](Call call) { (actions.*call)(); });
}

void MenuBar::fillMenu(Which which, Tempest::Menu& m, const std::function<void(Call)>& picked) const {
  struct Entry {
      const char* text;
      int         shortcut; // a ShortcutAction, or -1 for a fixed text
      const char* fixedText;
      void (ApplicationActions::*call)();
  };
  static const Entry fileEntries[] = {
      {"Open project", SA_OpenProject, nullptr, &ApplicationActions::openProjectDialog},
      {"New item", SA_NewItem, nullptr, &ApplicationActions::newItem},
      {"Save", SA_SaveItem, nullptr, &ApplicationActions::save},
      {"Export", SA_Export, nullptr, &ApplicationActions::exportItem},
  };
  static const Entry editEntries[] = {
      {"Undo", SA_Undo, nullptr, &ApplicationActions::undo},
      {"Redo", SA_Redo, nullptr, &ApplicationActions::redo},
  };
  static const Entry moreEntries[] = {
      {"Settings", -1, "", &ApplicationActions::showSettings},
      {"Help", -1, "F1", &ApplicationActions::showHelp},
  };
  auto add = [&](const auto& entries) {
    for(const Entry& e : entries) {
      // Entries with a shortcut of 0 or more show the binding held in the settings and never read
      // fixedText. Those with -1 need a fixedText that is not null, since a std::string is made
      // from it; "" leaves the text empty.
      std::string extra = e.shortcut >= 0 ? shortcutText(settings.shortcuts[size_t(e.shortcut)]) : e.fixedText;
      auto&       item  = m.addItem(e.text, std::move(extra));
      // Asked once, while the menu is being filled; the other entries keep the item's default
      // state.
      if(e.call == &ApplicationActions::undo)
        item.enabled = actions.canUndo();
      else if(e.call == &ApplicationActions::redo)
        item.enabled = actions.canRedo();
      else if(e.call == &ApplicationActions::exportItem)
        item.enabled = actions.canExport();
      // Captures copies, because the item outlives this call and picked is a reference to the
      // caller's function object.
      item.onActivated.connect([picked, call = e.call] { picked(call); });
    }
  };
  switch(which) {
  case FileMenu:
    add(fileEntries);
    break;
  case EditMenu:
    add(editEntries);
    break;
  case MoreMenu:
    add(moreEntries);
    break;
  }
}

void MenuBar::openMenu(Which which) {
  Menu m(fnt);
  // Stays null when the menu closes without a pick. The lambda may hold it by reference, as exec
  // returns before this scope ends.
  Call chosen = nullptr;
  fillMenu(which, m, [&chosen](Call call) { chosen = call; });
  m.setMinimumWidth(MinMenuWidth);
  Button& from = button(which);
  // The offset from the button is its own height, which puts the menu's top at the button's lower
  // edge.
  m.exec(from, Point{0, from.h()}, true);
  // Once the menu has closed: a dialog the action runs must not show over the open menu.
  if(chosen != nullptr)
    (actions.*chosen)();
}

void MenuBar::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  p.drawRect(0, 0, w(), h());
}

void MenuBar::fitToChildren() {
  const Size   children = sideBySideChildrenSize(*this);
  const Margin m        = margins();
  // Margins are added so that the hint stays right if the zero margins set in the constructor
  // change.
  setSizeHint(Size{children.w + m.xMargin(), children.h + m.yMargin()});
  setSizePolicy(Fixed, Preferred);
}

/*
 * Builds a dialog in which a list on the left picks which of two lists on the right is visible. A
 * click on a category entry travels through onSelected and the onItemSelected signals to
 * setCategory, which stores the index, switches the lists and repaints. Both lists exist from
 * construction on, so a switch changes only visibility. Shortcut rows take their text from the
 * settings when they are created, while the check boxes write every change straight back.
 */
#include "ui/window/dialogs/settingsdialog.h"

#include "app/settings.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/label.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "ui/widgets/iconbutton.h"
#include "ui/window/accentframe.h"

using namespace Tempest;

SettingsDialog::CategoryBtn::CategoryBtn(const SettingsDialog& owner, uint8_t index) : owner(owner), index(index) {}

// The base class handles the click first; then the entry reports its own index, so one handler
// serves both entries.
void SettingsDialog::CategoryBtn::emitClick() {
  Button::emitClick();
  onSelected(index);
}

// Asks the dialog for the current category at every paint, so the entry keeps no selected state
// that could disagree with it. The frame comes last, on top of the button.
void SettingsDialog::CategoryBtn::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  if(owner.category() != index)
    return;
  Painter p(e);
  drawAccentFrame(p, w(), h());
}

Widget* SettingsDialog::CategoryDelegate::createView(size_t position) {
  auto* b = new CategoryBtn(owner, uint8_t(position));
  b->setButtonType(WidgetState::T_FlatButton);
  b->setText(position == Shortcuts ? "Shortcuts" : "Rendering");
  b->onSelected.connect([this](size_t i) { onItemSelected(i); });
  return b;
}

size_t SettingsDialog::ShortcutDelegate::size() const { return SA_Count; }

Widget* SettingsDialog::ShortcutDelegate::createView(size_t position) { return new ShortcutLine(settings, position); }

Widget* SettingsDialog::RenderingDelegate::createView(size_t position) {
  if(position > 1)
    return new Widget();
  auto* box = new CheckBox(position == 0 ? "Skybox" : "Blur background");
  // The state is set before a handler is connected, so filling in the initial value cannot write
  // to the settings.
  box->setChecked(position == 0 ? settings.showSky() : settings.blurSky());
  // The handlers capture the settings rather than this delegate, so a box depends only on the
  // settings staying alive.
  Settings* s = &settings;
  if(position == 0)
    box->onStateChanged.connect([s](bool on) { s->setShowSky(on); });
  else
    box->onStateChanged.connect([s](bool on) { s->setBlurSky(on); });
  return box;
}

SettingsDialog::ShortcutLine::ShortcutLine(const Settings& settings, size_t action) {
  setLayout(Horizontal);
  auto& name = addWidget(new Label(shortcutLabel(action)));
  name.setTextColor(Resources::themeColor(Resources::Text, 0.75f));
  // An action beyond the stored bindings counts as 0 instead of reading past the end: with 5
  // stored, action 5 gets 0.
  const uint16_t binding = action < settings.shortcuts.size() ? settings.shortcuts[action] : 0;
  addWidget(new Label(shortcutText(binding)));
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
  // The texts take the row's whole height: a line of the interface font needs more than 27 less
  // the default margins.
  setMargins(Margin(8, 8, 0, 0));
}

// The delegates keep a reference to the settings, which therefore have to outlive the dialog.
SettingsDialog::SettingsDialog(Settings& settings, const Icon& back) {
  resize(700, 500);
  setSpacing(4);

  auto& titleBar = addWidget(new Widget());
  titleBar.setLayout(Horizontal);
  titleBar.setMinimumSize(0, 42);
  titleBar.setSizePolicy(Preferred, Fixed);
  // The 24-pixel caption needs the bar's whole height.
  titleBar.setMargins(Margin(0, 8, 0, 0));
  Button& backBtn = titleBar.addWidget(makeIconButton(back));
  // An icon button is at most 27 px; this one is a square of the title bar's height.
  backBtn.setMaximumSize(42, 42);
  backBtn.setMinimumSize(42, 42);
  backBtn.setObjectName("settings-back");
  backBtn.onClick.connect([this] { close(); });
  Font big = Application::font();
  big.setPixelSize(24);
  auto& caption = titleBar.addWidget(new Label("Settings"));
  caption.setFont(big);
  caption.setSizePolicy(Preferred, Preferred);

  auto& body = addWidget(new Widget());
  body.setLayout(Horizontal);
  categories = &body.addWidget(new ListView(Vertical));
  categories->setMinimumSize(160, 27);
  categories->setSizePolicy(Fixed, Preferred);
  categories->setDelegate(new CategoryDelegate(*this));
  categories->onItemSelected.connect([this](size_t i) { setCategory(i); });

  auto& pages = body.addWidget(new Widget());
  pages.setLayout(Vertical);
  shortcutsList = &pages.addWidget(new ListView(Vertical));
  shortcutsList->setDelegate(new ShortcutDelegate(settings));
  renderingList = &pages.addWidget(new ListView(Vertical));
  renderingList->setDelegate(new RenderingDelegate(settings));

  // Comes after both lists are created, because setCategory dereferences them.
  setCategory(Shortcuts);
  setLayout(Vertical);
}

SettingsDialog::~SettingsDialog() = default;

ListView& SettingsDialog::page(Category c) const { return c == Shortcuts ? *shortcutsList : *renderingList; }

// An index other than 0 or 1 matches neither comparison and hides both lists.
void SettingsDialog::setCategory(size_t index) {
  current = uint8_t(index);
  shortcutsList->setVisible(current == Shortcuts);
  renderingList->setVisible(current == Rendering);
  update();
}

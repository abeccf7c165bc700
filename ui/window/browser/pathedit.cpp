/*
 * Joins a line edit and a browse button into one field that takes its size limits from the edit.
 * Typing and browsing both end in onPathChanged with the path read back from the text, while
 * setPath() only changes the text.
 */
#include "ui/window/browser/pathedit.h"

#include "app/filedialog.h"
#include "gpu/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/icon.h"
#include "platform/ui/lineedit.h"
#include "ui/widgets/iconbutton.h"

using namespace Tempest;

namespace {

Icon folderIcon() {
  if(const Resources* res = Resources::instance())
    return res->folder;
  return Icon();
}

}

PathEdit::PathEdit() {
  edit      = &addWidget(new LineEdit());
  Button& b = addWidget(makeIconButton(folderIcon()));
  button    = &b;
  setLayout(Horizontal);
  setMargins(0);
  setSizePolicy(edit->sizePolicy());
  setMinimumSize(edit->minSize());
  setSizeHint(edit->sizeHint());

  b.onClick.connect(this, &PathEdit::browse);
  edit->onTextEdited.connect([this](const std::string&) { textEdited(); });
}

PathEdit::~PathEdit() = default;

void PathEdit::setPath(const std::filesystem::path& p) { edit->setText(p.string()); }

std::filesystem::path PathEdit::path() const { return std::filesystem::path(edit->text()); }

void PathEdit::browse() {
  // The file chooser runs the event loop: the form holding the field may be made again meanwhile.
  const WidgetRef       self(this);
  // Stays empty when the chooser is cancelled, which leaves text and listeners alone.
  std::filesystem::path chosen;
  switch(mode) {
  case Folder:
    chosen = FileDialog::pickFolder();
    break;
  case MeshFile:
    chosen = FileDialog::openMesh();
    break;
  default:
    return;
  }
  // When self is null this object is gone, so no member may be used after the chooser returns.
  if(chosen.empty() || !self)
    return;
  edit->setText(chosen.string());
  // Setting the text from code does not count as a user's edit, so the change has to be reported
  // here.
  onPathChanged(path());
}

void PathEdit::textEdited() { onPathChanged(path()); }

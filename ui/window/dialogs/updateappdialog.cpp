/*
 * Shows release information from a JSON answer and lets the user open its page. showFor creates
 * the dialog on the stack; setUpdateInfo parses the answer and passes its "data" to setContent,
 * and the dialog runs only if that accepts it. The address stored on the way is what the Update
 * button opens later. Both buttons end by closing the dialog.
 */
#include "ui/window/dialogs/updateappdialog.h"

#include "app/foundation/jsonnode.h"
#include "app/shellservices.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "ui/window/questionbox.h"

#include <algorithm>
#include <exception>

using namespace Tempest;

// The gap above the text is also taken off its height: with a 16-pixel font the text starts at 16
// and gets h() - 16.
void UpdateAppDialog::UpdateText::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setFont(font());
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  const int top = int(font().pixelSize());
  p.drawText(0, top, w(), h() - top, text());
}

UpdateAppDialog::UpdateAppDialog() {
  resize(500, 200);
  Font bold = Application::font();
  bold.setBold(true);

  auto& body = addWidget(new Widget());
  body.setLayout(Vertical);
  titleLabel = &body.addWidget(new Label());
  titleLabel->setFont(bold);
  titleLabel->setMargins(0);
  textWidget = &body.addWidget(new UpdateText());
  textWidget->setFont(Application::font());

  auto& row = addWidget(new Widget());
  row.setSizePolicy(Preferred, Fixed);
  // The row is one button high: margins would cut into the buttons.
  row.setMargins(0);
  row.setLayout(Horizontal);
  laterBtn  = &row.addWidget(new Button("Later"));
  updateBtn = &row.addWidget(new Button("Update"));
  laterBtn->setObjectName("update-later");
  updateBtn->setObjectName("update-now");
  for(Button* b : {laterBtn, updateBtn})
    b->setButtonType(WidgetState::T_FlatButton);
  // At least 27 pixels, more if the button asks for it: a hint of 32 gives 32, one of 20 gives 27.
  row.setMinimumSize(0, std::max(27, laterBtn->sizeHint().h));
  laterBtn->onClick.connect([this] { close(); });
  updateBtn->onClick.connect([this] { openRelease(); });
  setLayout(Vertical);
}

UpdateAppDialog::~UpdateAppDialog() = default;

bool UpdateAppDialog::setUpdateInfo(std::string answer) {
  const JsonNode doc(answer);
  return setContent(doc["data"]);
}

// Each field is optional: one that is missing or not a string leaves the former value, so even an
// empty object returns true.
bool UpdateAppDialog::setContent(const JsonNode& data) {
  // A "data" that is not an object carries nothing to show.
  if(!data.isObject())
    return false;
  if(const JsonNode t = data["title"]; t.isString())
    titleLabel->setText(t.toString());
  if(const JsonNode d = data["description"]; d.isString()) {
    textWidget->setText(d.toString());
    // Measured with the widget's own font, which the constructor has already set.
    textWidget->setSizeHint(textWidget->font().textSize(d.toString()));
  }
  if(const JsonNode u = data["url"]; u.isString())
    address.assign(u.toString());
  return true;
}

// Without an address this only closes the dialog.
void UpdateAppDialog::openRelease() {
  // openUrl refuses and logs anything that is not a web address.
  if(!address.empty())
    openPageOrTell(address.c_str());
  close();
}

void UpdateAppDialog::showFor(std::string answer) {
  try {
    UpdateAppDialog dlg;
    if(dlg.setUpdateInfo(std::move(answer)))
      dlg.exec();
    else
      Log::d("unable to parse update info");
  } catch(const std::exception&) {
    Log::e("unable to show update window");
  }
}

#pragma once

#include "platform/ui/dialog.h"
#include "ui/window/questionbox.h"

#include <string>
#include <string_view>

class JsonNode;

namespace Tempest {
class Button;
class Label;
}

// Tells the user that a newer release exists: its title and description from the web service's
// answer, "Later" and "Update", which opens the release page in the browser.
class UpdateAppDialog : public Tempest::Dialog {
  public:
    // The release description: the question box's text holder, drawn from the top left below a
    // gap of one font size.
    class UpdateText : public QuestionBox::Title {
      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    UpdateAppDialog();
    ~UpdateAppDialog() override;

    // Parses the web service's answer and shows its "data"; false when it has none (not JSON,
    // not an object, or no "data" object).
    bool setUpdateInfo(std::string answer);
    // Takes what the data object holds; false when there is no data object.
    bool setContent(const JsonNode& data);

    // Shows the answer modally when it carries release data; otherwise logs why not. Never throws.
    static void showFor(std::string answer);

    const Tempest::Label& title() const { return *titleLabel; }
    const UpdateText&     description() const { return *textWidget; }
    const std::string&    url() const { return address; }
    Tempest::Button&      laterButton() const { return *laterBtn; }
    Tempest::Button&      updateButton() const { return *updateBtn; }

  private:
    void openRelease();

    Tempest::Label*  titleLabel = nullptr;
    UpdateText*      textWidget = nullptr;
    std::string      address;
    Tempest::Button* laterBtn  = nullptr;
    Tempest::Button* updateBtn = nullptr;
};

#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/font.h"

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
    // The release description, drawn below a gap of one font size.
    class UpdateText : public Tempest::Widget {
      public:
        UpdateText();
        void                 setText(std::string_view utf8);
        const std::string&   text() const { return txt; }
        void                 setFont(const Tempest::Font& f);
        const Tempest::Font& font() const { return fnt; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        Tempest::Font fnt;
        std::string   txt;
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

#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/events.h"
#include "platform/ui/font.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tempest {
class Button;
}

// The application's one modal message and question: a text over a row of buttons, answering
// the flag of the button pressed. A box closed without a button answers Cancel.
class QuestionBox : public Tempest::Dialog {
  public:
    enum Flag : uint8_t {
      Cancel = 1,
      Ok     = 2,
      No     = 4,
      Yes    = 8,
    };

    // The text, centred in the bold application font, in the lines MessageLines lays out; where
    // anything of it is not shown, the whole text is the tooltip.
    class Title : public Tempest::Widget {
      public:
        Title();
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

    QuestionBox();
    ~QuestionBox() override;

    // Shows the text with the buttons whose flags are set in mask, runs the box modally and
    // answers the flag of the button pressed (Cancel when none was).
    static uint8_t ask(const char* text, uint8_t mask);
    static uint8_t ask(const std::string& text, uint8_t mask);

    // What a box saw besides its answer, for a box the program raises unasked (the user may
    // have been typing, or closing the window, as it came up).
    struct Outcome {
        uint8_t answer = Cancel;
        // The user asked to close the window: the box closed, answering Cancel.
        bool windowCloseRequested = false;
        // Keys pressed while it was shown that no button took, as key and modifier.
        std::vector<std::pair<Tempest::Event::KeyType, uint8_t>> keys;
    };
    // shown, when set, is given the box once it is up and null once it is down, so that the
    // caller can close a box that what it tells no longer holds for (answering Cancel).
    static Outcome askFully(const std::string& text, uint8_t mask, const std::function<void(QuestionBox*)>& shown = {});

    Title&           title() const { return *titleWidget; }
    Tempest::Button& button(Flag f) const;
    uint8_t          result() const { return answer; }

  protected:
    void windowCloseRequested() override;
    void keyDownEvent(Tempest::KeyEvent& e) override;

  private:
    // Height from the children alone; the width only ever grows.
    void fitToContent();
    void prepare(const char* text, uint8_t mask);

    uint8_t          answer = Cancel;
    Outcome          seen;
    Title*           titleWidget = nullptr;
    Tempest::Button* yes         = nullptr;
    Tempest::Button* no          = nullptr;
    Tempest::Button* ok          = nullptr;
    Tempest::Button* cancel      = nullptr;
};

// Opens a web page in the browser; when none takes it (the failure is in the log), says so in a
// question box, so that a help or link button never does nothing.
void openPageOrTell(const char* url);

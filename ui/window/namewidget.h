#pragma once

#include "platform/core/signal.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/widget.h"

#include <string>
#include <string_view>

namespace Tempest {
class Label;
}

// A captioned one-line name field. Every keystroke that changes the name is reported at once
// with final false, and the name is reported once more with final true on Return or when the
// field loses the focus, so that a rename typed letter by letter is one undo step.
class NameWidget : public Tempest::Widget {
  public:
    class NameEdit : public Tempest::LineEdit {
      public:
        NameEdit();
        // Fills the field without reporting an edit.
        void setText(std::string_view utf8);
        bool isEdited() const { return edited; }

        Tempest::Signal<void(const std::string&, bool)> onCommit;

      protected:
        void keyDownEvent(Tempest::KeyEvent& e) override;
        void keyRepeatEvent(Tempest::KeyEvent& e) override;
        void focusEvent(Tempest::FocusEvent& e) override;

      private:
        void commit(bool final);

        bool edited = false;
    };

    explicit NameWidget(std::string_view caption);

    // Emits onTextChanged only: filling the field from the document renames nothing.
    void               setText(std::string_view utf8);
    const std::string& text() const { return edit->text(); }
    NameEdit&          nameEdit() const { return *edit; }

    Tempest::Signal<void(const std::string&)>       onTextChanged;
    Tempest::Signal<void(const std::string&, bool)> onEdited;

  private:
    Tempest::Label* caption = nullptr;
    NameEdit*       edit    = nullptr;
};

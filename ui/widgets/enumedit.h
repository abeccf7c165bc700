/*
 * Keeps a list of names and shows it as rows that a delegate makes for a list view. The delegate
 * and every row refer back to the editor, and the delegate takes the row count straight from its
 * list of names, so there is no second list to keep in step. A row knows its name only by
 * position.
 */
#pragma once

#include "platform/core/signal.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Tempest {
class Button;
class Label;
class LineEdit;
class ListView;
}

// Edits the list of item names of an enumeration: a count, an add button and one row per name
// with its text and a remove button.
class EnumEdit : public Tempest::Widget {
  public:
    // One row: the name at its index and a remove button.
    class Element : public Tempest::Widget {
      public:
        Element(EnumEdit& owner, size_t index);

        Tempest::LineEdit& edit() const { return *text; }
        Tempest::Button&   removeButton() const { return *close; }

      private:
        void onTextChanged(const std::string& t);
        void onRemove();

        EnumEdit&          owner;
        // Set when the row is made, so it goes stale once an earlier name is removed: with a, b
        // and c, removing a leaves index 1 meaning c, no longer b.
        size_t             index;
        Tempest::LineEdit* text  = nullptr;
        Tempest::Button*   close = nullptr;
    };

    class Delegate : public Tempest::ListDelegate {
      public:
        explicit Delegate(EnumEdit& owner) : owner(owner) {}
        size_t           size() const override { return owner.names.size(); }
        Tempest::Widget* createView(size_t position) override { return new Element(owner, position); }

      private:
        EnumEdit& owner;
    };

    EnumEdit();
    ~EnumEdit() override;

    void                            setItems(const std::vector<std::string>& items);
    // Refers to the live list, so a caller that needs the names as they were must copy them.
    const std::vector<std::string>& items() const { return names; }
    void                            addElement();

    Tempest::Label&    countLabel() const { return *count; }
    Tempest::Button&   addButton() const { return *add; }
    Tempest::ListView& list() const { return *view; }

    Tempest::Signal<void()> onValueChanged;
    Tempest::Signal<void()> onResize;

  private:
    void refresh();
    void removeElement(size_t index);

    std::vector<std::string> names;
    Tempest::Label*          count    = nullptr;
    Tempest::Button*         add      = nullptr;
    Tempest::ListView*       view     = nullptr;
    Delegate*                delegate = nullptr;
};

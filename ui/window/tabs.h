#pragma once

#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/icon.h"
#include "platform/ui/layout.h"
#include "platform/ui/widget.h"

#include <cstddef>
#include <string>
#include <vector>

class BaseEditor;

// The strip of editor tabs in the top bar: one tab per open editor, each with a close button
// that shows whether its editor holds unsaved changes. When the tabs are wider than the strip,
// it shows a run of whole tabs that holds the current one and, at its right end, a button that
// lists the tabs left out.
class Tabs : public Tempest::Widget {
  public:
    static constexpr int Height   = 27;
    static constexpr int MinWidth = 128;

    // The open editors, in tab order.
    class Source {
      public:
        virtual ~Source()                                    = default;
        virtual size_t            editorCount() const        = 0;
        virtual const BaseEditor& editor(size_t index) const = 0;
        // The caption of a tab; the editor's title by default.
        virtual std::string tabTitle(size_t index) const;
        // Whether a tab holds work not on disk (its close button shows the mark); the editor's
        // modified state by default.
        virtual bool isUnsaved(size_t index) const;
    };

    // The close button of a tab: its icon fills the whole 16 x 16 square.
    class CloseButton : public Tempest::Button {
      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    class Tab : public Tempest::Button {
      public:
        static constexpr int CloseSize = 16;

        Tab(Tabs& strip, size_t index);
        Tempest::Button& closeButton() const { return *close; }
        size_t           index() const { return position; }

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void resizeEvent(Tempest::SizeEvent& e) override;
        void emitClick() override;

      private:
        Tabs&            strip;
        size_t           position;
        Tempest::Button* close = nullptr;
    };

    // Tabs side by side from the left, each as tall as the strip and max(hint + 40, 128) wide.
    // Tabs that do not fit beside the current one are hidden, and the list button shows.
    class Lay : public Tempest::Layout {
      public:
        void applyLayout() override;
    };

    // close and closeSave: the close button's icons for a saved and a modified editor; list: the
    // icon of the button that lists the tabs that do not fit.
    Tabs(const Source& editors, const Tempest::Icon& close, const Tempest::Icon& closeSave, const Tempest::Icon& list,
         const Tempest::Font& font);

    // One tab per open editor, each showing its editor's title and modified state.
    void       syncTabs();
    void       setCurrentIndex(size_t index);
    size_t     currentIndex() const { return current; }
    size_t     tabCount() const { return widgetsCount() - 1; }
    Tab&       tab(size_t i) { return static_cast<Tab&>(widget(i)); }
    const Tab& tab(size_t i) const { return static_cast<const Tab&>(widget(i)); }
    // Shown only while some tab does not fit.
    Tempest::Button& listButton() const { return *list; }
    // The tabs the strip leaves out, in tab order: what the list button offers.
    std::vector<size_t> hiddenTabs() const;
    // The list button's menu; picking an entry clicks that tab.
    void showHiddenTabs();

    Tempest::Signal<void(size_t)> onTabClicked;
    Tempest::Signal<void(size_t)> onTabClosed;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;

  private:
    const Source&    editors;
    Tempest::Icon    closeIcon;
    Tempest::Icon    closeSaveIcon;
    Tempest::Font    tabFont;
    Tempest::Button* list    = nullptr;
    size_t           current = 0;
    bool             laying  = false;
    // The leftmost tab shown while they do not all fit; kept between layouts so that the run
    // moves only as far as the current tab needs.
    size_t first = 0;
};

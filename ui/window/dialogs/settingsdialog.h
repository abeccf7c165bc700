#pragma once

#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listdelegate.h"

#include <cstdint>

class Settings;

namespace Tempest {
class Icon;
class ListView;
}

// The modal dialog behind the "Settings" command: a category list on the left choosing between
// the read-only table of key bindings ("Shortcuts") and the rendering flags ("Rendering").
class SettingsDialog : public Tempest::Dialog {
  public:
    enum Category : uint8_t { Shortcuts = 0, Rendering = 1 };

    // A category entry; the current one is framed in the accent colour.
    class CategoryBtn : public Tempest::Button {
      public:
        CategoryBtn(const SettingsDialog& owner, uint8_t index);

        Tempest::Signal<void(size_t)> onSelected;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void emitClick() override;

      private:
        const SettingsDialog& owner;
        uint8_t               index;
    };

    class CategoryDelegate : public Tempest::ListDelegate {
      public:
        explicit CategoryDelegate(const SettingsDialog& owner) : owner(owner) {}
        size_t           size() const override { return 2; }
        Tempest::Widget* createView(size_t position) override;

      private:
        const SettingsDialog& owner;
    };

    // One row per ShortcutAction: its name and the text of its current binding.
    class ShortcutDelegate : public Tempest::ListDelegate {
      public:
        explicit ShortcutDelegate(const Settings& settings) : settings(settings) {}
        size_t           size() const override;
        Tempest::Widget* createView(size_t position) override;

      private:
        const Settings& settings;
    };

    // "Skybox" and "Blur background", written to the settings as they are ticked.
    class RenderingDelegate : public Tempest::ListDelegate {
      public:
        explicit RenderingDelegate(Settings& settings) : settings(settings) {}
        size_t           size() const override { return 2; }
        Tempest::Widget* createView(size_t position) override;

      private:
        Settings& settings;
    };

    class ShortcutLine : public Tempest::Widget {
      public:
        ShortcutLine(const Settings& settings, size_t action);
    };

    // back: the icon of the button that closes the dialog.
    SettingsDialog(Settings& settings, const Tempest::Icon& back);
    ~SettingsDialog() override;

    void               setCategory(size_t index);
    uint8_t            category() const { return current; }
    Tempest::ListView& categoryList() const { return *categories; }
    Tempest::ListView& page(Category c) const;

  private:
    uint8_t            current       = Shortcuts;
    Tempest::ListView* categories    = nullptr;
    Tempest::ListView* shortcutsList = nullptr;
    Tempest::ListView* renderingList = nullptr;
};

#pragma once

#include "platform/core/signal.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"
#include "ui/window/browser/actionbutton.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Tempest {
class ListView;
}

// The first page of the start dialog: the logo and title, the projects opened recently, "Open
// project", "New project" and three links to the maker's pages. It only reports what the user
// chose; the dialog decides what happens.
class WellcomePage : public Tempest::Widget {
  public:
    // The recent projects as they were when the page was built, most recent first.
    class RecentDelegate : public Tempest::ListDelegate {
      public:
        RecentDelegate();
        explicit RecentDelegate(std::vector<std::filesystem::path> paths);
        ~RecentDelegate() override;

        size_t                                    size() const override { return paths.size(); }
        Tempest::Widget*                          createView(size_t position) override;
        const std::vector<std::filesystem::path>& projects() const { return paths; }

        Tempest::Signal<void(const std::filesystem::path&)> onOpenProject;

      private:
        void rowClicked(size_t index, Tempest::Widget* row);

        std::vector<std::filesystem::path> paths;
    };

    // One recent project: its name over its path.
    class RecentItm : public ActionButton {
      public:
        RecentItm(size_t index, const std::filesystem::path& path);
        ~RecentItm() override;

        Tempest::Signal<void(size_t, Tempest::Widget*)> onRowClick;

      protected:
        void emitClick() override;

      private:
        uint64_t index;
    };

    // The logo.
    class ZrvIcon : public Tempest::Widget {
      public:
        ZrvIcon();
        ~ZrvIcon() override;

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
    };

    // Where the link buttons lead, left to right.
    static const char* const LinkUrls[3];

    WellcomePage();
    ~WellcomePage() override;

    Tempest::ListView& recentList() const { return *recent; }
    ActionButton&      openButton() const { return *open; }
    ActionButton&      newButton() const { return *create; }
    Tempest::Widget&   linkButton(size_t i) const { return *links[i]; }

    Tempest::Signal<void()>                             onNewProject;
    Tempest::Signal<void()>                             onOpenProject;
    Tempest::Signal<void(const std::filesystem::path&)> onOpenRecent;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    Tempest::ListView* recent   = nullptr;
    ActionButton*      open     = nullptr;
    ActionButton*      create   = nullptr;
    Tempest::Widget*   links[3] = {};
};

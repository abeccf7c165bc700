#pragma once

#include "app/foundation/projectsettings.h"
#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tempest {
class Button;
class ComboBox;
}

// The row of one export slot in the forms that edit a project's export map: an enable toggle and
// a collapsible header with the channel's name, and below them, while the header is expanded,
// the image format. The row keeps its own copy of the slot and reports each change as the whole
// new record; it never writes the settings itself.
class ExportSlotRow : public Tempest::Widget {
  public:
    // header: the collapsible header (collapsed at first), whose click has already toggled it.
    ExportSlotRow(const Proj::ExportSlot& slot, size_t index, const std::vector<std::string>& formats,
                  Tempest::Button* header);

    // Shows a record without reporting it. A format the box does not offer shows no selection.
    void                    setSlot(const Proj::ExportSlot& slot);
    const Proj::ExportSlot& slot() const { return record; }
    size_t                  index() const { return position; }

    Tempest::Button&   enableButton() const { return *enable; }
    Tempest::Button&   header() const { return *head; }
    Tempest::ComboBox& formatBox() const { return *combo; }
    Tempest::Widget&   formatRow() const { return *formats; }

    // The row's record after a change by the user, and the slot's index.
    Tempest::Signal<void(const Proj::ExportSlot&, uint64_t)> onChanged;
    // The row's size hint changed (expanded or collapsed).
    Tempest::Signal<void()> onResized;

  protected:
    // The header's state, read after each of its clicks.
    virtual bool isExpanded() const = 0;

  private:
    void showRecord();
    void toggleEnabled();
    void chooseFormat(size_t format);
    void headerClicked();

    Proj::ExportSlot   record;
    size_t             position;
    Tempest::Button*   enable  = nullptr;
    Tempest::Button*   head    = nullptr;
    Tempest::Widget*   formats = nullptr;
    Tempest::ComboBox* combo   = nullptr;
};

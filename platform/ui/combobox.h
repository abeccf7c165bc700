#pragma once

#include "platform/core/signal.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"

#include <memory>
#include <string>
#include <vector>

namespace Tempest {

class Button;

// Shows the current item of a list and lets the user pick another from a pop-up list. The rows of
// the pop-up come from a delegate, by default buttons with the item texts.
class ComboBox : public Widget {
  public:
    ComboBox();
    ~ComboBox() override;

    // Items shown as buttons. The current index stays when it is still valid, else becomes 0.
    void setItems(const std::vector<std::string>& items);
    // Takes ownership. The current index is kept within the new delegate's size.
    void          setDelegate(ListDelegate* d);
    ListDelegate* delegate() const { return del.get(); }
    size_t        itemsCount() const { return del != nullptr ? del->size() : 0; }

    // No item is current (a stored value the list does not offer): the box shows nothing.
    static constexpr size_t NoSelection = size_t(-1);

    size_t currentIndex() const { return current; }
    // Silent: no signal.
    void clearSelection();
    // Silent: no signal. An index past the end is ignored.
    void setCurrentIndex(size_t i);
    // The text the box shows: the delegate's text of the current item, or nothing.
    std::string currentText() const;

    // An empty font means the application's.
    void        setFont(const Font& f);
    const Font& font() const;
    // The width at which the widest item's text fits beside the arrow.
    int fittingWidth() const;

    // Opens the pop-up list under the box and returns when it closes.
    void showPopup();
    bool isPopupOpen() const { return openPopup != nullptr; }

    // The user picked an item other than the current one.
    Signal<void(size_t)> onSelectionChanged;
    // The user picked an item, the current one included.
    Signal<void(size_t)> onItemSelected;

  protected:
    void paintEvent(PaintEvent& e) override;
    void mouseDownEvent(MouseEvent& e) override;
    void mouseUpEvent(MouseEvent& e) override;
    void mouseMoveEvent(MouseEvent& e) override;
    void mouseWheelEvent(MouseEvent& e) override;
    void keyDownEvent(KeyEvent& e) override;

  private:
    // What the text leaves on the right for the arrow: an arrow icon of 16 pixels stands 8
    // from the right edge, and 4 more keep the text off it.
    static constexpr int TextArrowRoom = 28;

    class Popup;

    // The user chose index i.
    void choose(size_t i);

    std::shared_ptr<ListDelegate> del;
    size_t                        current = 0;
    Font                          fnt;
    Popup*                        openPopup = nullptr;
};

}

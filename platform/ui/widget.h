#pragma once

#include "platform/ui/events.h"
#include "platform/ui/geometry.h"
#include "platform/ui/sizepolicy.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tempest {

class Layout;
class Style;
class Window;
class WidgetRef;

// A node of the interface tree. Widgets are created on the heap and handed to a parent, which owns
// them and destroys them with itself. Geometry is relative to the parent. Event handlers are
// virtual; the base handlers ignore the event so that it goes on to the next receiver.
class Widget {
  public:
    Widget();
    Widget(const Widget&)            = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget();

    // Children. The parent takes ownership of w (which must not have a parent).
    template <class T>
    T& addWidget(T* w) {
      insertWidget(childList.size(), w);
      return *w;
    }
    template <class T>
    T& insertWidget(size_t at, T* w) {
      insertWidgetImpl(at, w);
      return *w;
    }
    // Detaches w without destroying it; the caller owns it afterwards. nullptr if w is no child.
    Widget* takeWidget(Widget* w);
    // Detaches and destroys w.
    void removeWidget(Widget* w);
    // Detaches and destroys every child among ws (others are ignored), then lays out once: the
    // cost grows with the number of children, not with its square.
    void removeWidgets(std::span<Widget* const> ws);
    template <class T>
    void removeWidgets(const std::vector<T*>& ws) {
      std::vector<Widget*> all(ws.begin(), ws.end());
      removeWidgets(std::span<Widget* const>(all));
    }
    void          removeAllWidgets();
    size_t        widgetsCount() const { return childList.size(); }
    Widget&       widget(size_t i) { return *childList[i]; }
    const Widget& widget(size_t i) const { return *childList[i]; }
    Widget*       owner() const { return parent; }
    // Destroys the widget at a later loop turn, outside every handler that may still use it.
    void deleteLater();

    // Geometry, relative to the owner.
    const Rect& rect() const { return geom; }
    Point       pos() const { return {geom.x, geom.y}; }
    Size        size() const { return {geom.w, geom.h}; }
    int         x() const { return geom.x; }
    int         y() const { return geom.y; }
    int         w() const { return geom.w; }
    int         h() const { return geom.h; }
    void        setGeometry(const Rect& r);
    void        setGeometry(int x, int y, int w, int h) { setGeometry(Rect{x, y, w, h}); }
    void        setPosition(int x, int y);
    void        setPosition(const Point& p) { setPosition(p.x, p.y); }
    void        resize(int w, int h);
    void        resize(const Size& s) { resize(s.w, s.h); }
    // p in this widget's coordinates, answered in those of the top of its tree.
    Point mapToRoot(const Point& p) const;
    Point mapFromRoot(const Point& p) const;

    void setVisible(bool v);
    bool isVisible() const { return visible; }
    // Visible with every ancestor.
    bool isVisibleInTree() const;
    void setEnabled(bool e);
    bool isEnabled() const { return enabled; }
    bool isEnabledInTree() const;

    // Size hint and limits, read by the owner's layout.
    const Size& sizeHint() const { return hint; }
    void        setSizeHint(const Size& s);
    void        setSizeHint(int w, int h) { setSizeHint(Size{w, h}); }
    // s plus the margins.
    void              setSizeHint(const Size& s, const Margin& m);
    const Size&       minSize() const { return policy.minSize; }
    const Size&       maxSize() const { return policy.maxSize; }
    void              setMinimumSize(const Size& s);
    void              setMinimumSize(int w, int h) { setMinimumSize(Size{w, h}); }
    void              setMaximumSize(const Size& s);
    void              setMaximumSize(int w, int h) { setMaximumSize(Size{w, h}); }
    const SizePolicy& sizePolicy() const { return policy; }
    void              setSizePolicy(const SizePolicy& p);
    void              setSizePolicy(SizePolicyType both) { setSizePolicy(both, both); }
    void              setSizePolicy(SizePolicyType h, SizePolicyType v);

    // Layout of the children.
    const Margin& margins() const { return margin; }
    void          setMargins(const Margin& m);
    void          setMargins(int all) { setMargins(Margin(all)); }
    int           spacing() const { return space; }
    void          setSpacing(int s);
    void          setLayout(Orientation o);
    // Takes ownership of l.
    void    setLayout(Layout* l);
    Layout& layout() const { return *lay; }
    void    applyLayout();

    // Asks the window for a repaint at its next frame.
    void update();

    FocusPolicy focusPolicy() const { return focusPol; }
    void        setFocusPolicy(FocusPolicy p) { focusPol = p; }
    bool        hasFocus() const { return state.focus; }
    // Moves the keyboard focus of the window to this widget (or away from it).
    void setFocus(bool f);

    CursorShape cursorShape() const { return cursor; }
    void        setCursorShape(CursorShape c) { cursor = c; }

    // Shown by the window when the pointer rests over the widget (or a child without one of
    // its own); empty for none.
    void               setToolTip(std::string_view utf8) { tip = std::string(utf8); }
    const std::string& toolTip() const { return tip; }

    // Tells this widget apart to tools that drive the program from outside (the widget tree file
    // of WidgetTreeFile); empty for none. Widgets of a list take a name of their own item.
    void               setObjectName(std::string_view n) { objName = std::string(n); }
    const std::string& objectName() const { return objName; }

    const WidgetState& widgetState() const { return state; }
    void               setButtonType(WidgetState::ButtonType t);
    void               setChecked(WidgetState::CheckState c);
    void               setChecked(bool c) { setChecked(c ? WidgetState::Checked : WidgetState::Unchecked); }
    bool               isChecked() const { return state.checked != WidgetState::Unchecked; }
    bool               isHovered() const { return state.hovered; }
    bool               isPressed() const { return state.pressed; }

    // The window whose tree holds this widget, or nullptr.
    Window* window() const;
    // The application's style, which the widget draws through.
    const Style& style() const;

  protected:
    // Painting of the tree: the widget itself, then its visible children in order. A widget that
    // draws over its children overrides this and calls paintNested first.
    virtual void dispatchPaintEvent(PaintEvent& e);
    // Paints the visible children, each translated to its origin and clipped to its rectangle.
    void         paintNested(PaintEvent& e);
    virtual void paintEvent(PaintEvent& e);
    virtual void resizeEvent(SizeEvent& e);
    virtual void mouseDownEvent(MouseEvent& e);
    virtual void mouseUpEvent(MouseEvent& e);
    virtual void mouseMoveEvent(MouseEvent& e);
    virtual void mouseDragEvent(MouseEvent& e);
    virtual void mouseWheelEvent(MouseEvent& e);
    virtual void mouseEnterEvent(MouseEvent& e);
    virtual void mouseLeaveEvent(MouseEvent& e);
    virtual void keyDownEvent(KeyEvent& e);
    virtual void keyRepeatEvent(KeyEvent& e);
    virtual void keyUpEvent(KeyEvent& e);
    virtual void focusEvent(FocusEvent& e);
    virtual void closeEvent(CloseEvent& e);

  private:
    void insertWidgetImpl(size_t at, Widget* w);
    void detach(Widget* w);
    // The owner's layout must run again: this widget's hint, limits or visibility changed.
    void notifyOwnerLayout();
    void onHiddenInTree();

    Widget*                 parent = nullptr;
    std::vector<Widget*>    childList;
    Rect                    geom;
    Size                    hint;
    SizePolicy              policy;
    Margin                  margin{8};
    int                     space = 2;
    std::unique_ptr<Layout> lay;
    bool                    visible  = true;
    bool                    enabled  = true;
    FocusPolicy             focusPol = NoFocus;
    CursorShape             cursor   = CursorShape::Arrow;
    std::string             tip;
    std::string             objName;
    WidgetState             state;
    // Set on the top of a tree that belongs to a window: the window itself, or an overlay.
    Window*                  host = nullptr;
    std::shared_ptr<Widget*> self;

    friend class WidgetRef;
    friend class Window;
    friend class InputDispatcher;
    friend class UiOverlay;
};

// A pointer that becomes null when its widget is destroyed.
class WidgetRef {
  public:
    WidgetRef() = default;
    WidgetRef(Widget* w) : ref(w ? w->self : nullptr) {}
    Widget*  get() const { return ref ? *ref : nullptr; }
    Widget*  operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool     operator==(const Widget* w) const { return get() == w; }

  private:
    std::shared_ptr<Widget*> ref;
};

}

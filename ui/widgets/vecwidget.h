#pragma once

#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "ui/widgets/widgetheader.h"

#include <cstdint>
#include <string_view>

class FloatWidget;

// One to four floats under a collapsible header; the header shows the value as a colour swatch
// when the components look like a colour (three or more, floats in 0..1). Only user edits are
// reported.
class VecWidget : public Tempest::Widget {
  public:
    // Leaves wheel events to the parent, so that a scrolling panel gets them.
    class Header : public WidgetHeader {
      protected:
        void mouseWheelEvent(Tempest::MouseEvent& e) override { e.ignore(); }
    };

    VecWidget(std::string_view caption, uint8_t componentCount);
    ~VecWidget() override;

    void        setValue(const Vec2& v) { setValue(Vec4{v.x, v.y, 0, 0}); }
    void        setValue(const Vec3& v) { setValue(Vec4{v.x, v.y, v.z, 0}); }
    void        setValue(const Vec4& v);
    const Vec4& value() const { return stored; }

    // Per component, the smaller and the larger of min[i] and max[i].
    void setRange(const Vec4& min, const Vec4& max);
    // Every component gets (a, b) as given.
    void    setRange(float a, float b);
    void    setFloatingPoint(bool f);
    void    setComponentCount(uint8_t n);
    uint8_t componentCount() const { return count; }
    void    setCollapsed(bool c);

    Header& header() const { return *head; }
    // The header shows the value as a colour swatch.
    bool showsSwatch() const { return swatch; }
    // Null for a component that was not created.
    FloatWidget* component(int i) const { return comps[i]; }

    Tempest::Signal<void(const Vec4&, bool)> onValueChanged;
    Tempest::Signal<void()>                  onResize;

  protected:
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    void onComponentEdited(bool final);
    void refreshSwatch();

    Header*      head     = nullptr;
    FloatWidget* comps[4] = {};
    Vec4         stored;
    uint8_t      count  = 0;
    bool         swatch = false;
};

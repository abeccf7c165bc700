#include "editors/nodes/argumentsdelegate.h"

#include "designer/argument.h"
#include "designer/type.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/menu.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/enumedit.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/imageselection.h"
#include "ui/widgets/intwidget.h"
#include "ui/widgets/rotationwidget.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/widgets/typewidget.h"
#include "ui/widgets/vecwidget.h"
#include "ui/window/namewidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Tempest;

namespace {

Icon iconOf(Icon Resources::*member) {
  const Resources* res = Resources::instance();
  return res != nullptr ? res->*member : Icon();
}

Font boldCopy(const Label& label) {
  Font f = label.font().isEmpty() ? Application::font() : label.font();
  f.setBold(true);
  return f;
}

bool isOneOf(const Designer::Type* t, std::initializer_list<const Designer::Type*> types) {
  return std::find(types.begin(), types.end(), t) != types.end();
}

// The title's caption and its menu button on one line. A caption wider than the room the button
// leaves wraps onto more lines (at most three) and the title grows to hold them.
class TitleLayout : public Layout {
  public:
    static constexpr int MaxLines = 3;

    TitleLayout(Label& caption, Button& more) : caption(caption), more(more) {}

    void applyLayout() override {
      Widget&       title = *owner();
      const Margin& m     = title.margins();
      const int     inner = std::max(title.w() - m.xMargin(), 0);
      const Size button{std::max(more.sizeHint().w, more.minSize().w), std::max(more.sizeHint().h, more.minSize().h)};
      const int  room = std::max(inner - button.w - title.spacing(), 0);
      if(room > 0) {
        const int lines = std::clamp(int(caption.font().wrap(room, caption.text()).size()), 1, MaxLines);
        // A new line count changes the caption's hint, which lays the title out again first.
        if(lines != caption.maxLines())
          caption.setMaxLines(lines);
        title.setSizeHint(sideBySideChildrenSize(title), m);
      }
      const int height = std::max(title.h() - m.yMargin(), 0);
      caption.setGeometry(m.left, m.top, room, height);
      more.setGeometry(m.left + room + title.spacing(), m.top + (height - button.h) / 2, button.w, button.h);
    }

  private:
    Label&  caption;
    Button& more;
};

// The argument's editors one under another, each at its own height and the whole width. The
// widget's height hint is their sum, so that an editor that grows (a caption going onto a line
// of its own in a narrow dock) makes the row grow in its list.
class FollowingStack : public Layout {
  public:
    void applyLayout() override {
      Widget& stack = *owner();
      // A new hint lays the stack out again first, at its new height.
      updateSizeHintFromLayout(stack);
      const Margin& m = stack.margins();
      int           y = m.top;
      for(size_t i = 0; i < count(); ++i) {
        Widget& c = at(i);
        if(!c.isVisible())
          continue;
        const int h = std::max(c.sizeHint().h, c.minSize().h);
        if(h <= 0)
          continue;
        c.setGeometry(m.left, y, std::max(stack.w() - m.xMargin(), 0), h);
        // An editor that grew as it was placed has laid the stack out again: the next one goes
        // under it as it stands now.
        y = c.y() + c.h() + stack.spacing();
      }
    }
};

// A range bound as the editors can hold it: NaN or infinite components fall back to the
// argument's defaults, so that a damaged file still shows a usable range.
Vec4 finiteBound(const Vec4& v, float fallback) {
  Vec4 out = v;
  for(float* c : {&out.x, &out.y, &out.z, &out.w})
    if(!std::isfinite(*c))
      *c = fallback;
  return out;
}

}

uint8_t ArgumentsDelegate::componentCount(const Designer::Type* type) {
  if(type == nullptr)
    return 0;
  switch(type->dimension) {
  case Designer::TypeDimension::Vec1:
    return 1;
  case Designer::TypeDimension::Vec2:
    return 2;
  case Designer::TypeDimension::Vec3:
    return 3;
  case Designer::TypeDimension::Vec4:
    return 4;
  default:
    return 0;
  }
}

Widget* ArgumentsDelegate::createAttributesTitle() {
  auto* row = new Widget();
  row->setMinimumSize(Size(0, 27));
  row->setLayout(Horizontal);
  row->setMargins(0);
  Label& caption = row->addWidget(new Label("Attributes"));
  caption.setFont(boldCopy(caption));
  Button& add = row->addWidget(makeIconButton(iconOf(&Resources::add)));
  add.setObjectName("add-argument");
  add.onClick.connect([this] { addArgument(); });
  return row;
}

Widget* ArgumentsDelegate::createDisplayNameRow(const std::string& text) {
  auto* row = new NameWidget("Display name");
  row->nameEdit().setObjectName("graph-display-name");
  row->setText(text);
  row->onEdited.connect([this](const std::string& t, bool final) { setDisplayName(t, final); });
  return row;
}

ArgumentsDelegate::ArgWidget* ArgumentsDelegate::createArgWidget(const Designer::Argument& argument, size_t index) {
  return new ArgWidget(*this, argument, index);
}

ArgumentsDelegate::Title::Title(size_t index) {
  char text[48];
  std::snprintf(text, sizeof(text), "Custom parameter #%zu", index);
  // In line with the captions of the rows under it: the bold caption needs the width.
  setMargins(Margin(0, 0, 8, 8));
  caption = &addWidget(new Label(text));
  caption->setFont(boldCopy(*caption));
  more = &addWidget(makeIconButton(iconOf(&Resources::more)));
  more->onClick.connect([this] { showMenu(); });
  setLayout(new TitleLayout(*caption, *more));
  updateSizeHint();
}

void ArgumentsDelegate::Title::showMenu() {
  Menu menu;
  menu.setMinimumWidth(MenuWidth);
  // The rows are made again when the graph is read again from its file while the menu is open:
  // this row and its argument are then gone with the graph they belonged to.
  menu.addItem("Delete", {}, iconOf(&Resources::delete_)).onActivated.connect([this, self = WidgetRef(this)] {
    if(self)
      onRemove();
  });
  // The menu's right edge lines up with the button's.
  menu.exec(*more, Point(more->w() - MenuWidth, more->h()));
}

void ArgumentsDelegate::Title::updateSizeHint() { setSizeHint(sideBySideChildrenSize(*this), margins()); }

ArgumentsDelegate::ArgWidget::ArgWidget(ArgumentsDelegate& owner, const Designer::Argument& argument, size_t index)
  : owner(owner), index(index) {
  setSizePolicy(Preferred, Fixed);
  setMargins(Margin(1, 1, 1, 1));

  head     = &addWidget(new Title(index));
  nameEdit = &addWidget(new NameWidget("Display name"));
  typeEdit = &addWidget(new TypeWidget("Type"));
  texture  = &addWidget(new ImageSelection(std::string_view("Default value")));
  angle    = &addWidget(new RotationWidget("Default value"));
  integer  = &addWidget(new IntWidget("Default value"));
  vector   = &addWidget(new VecWidget("Default value", 4));
  color    = &addWidget(new ColorWidget("Default value"));
  minEdit  = &addWidget(new VecWidget("Minimum value", 4));
  maxEdit  = &addWidget(new VecWidget("Maximum value", 4));
  items    = &addWidget(new EnumEdit());

  head->onRemove.connect([this] { this->owner.removeArgument(this->index); });
  // Keystrokes rename nothing: the name is applied once, at Enter or when the field loses focus.
  nameEdit->onEdited.connect([this](const std::string& text, bool final) {
    if(final)
      this->owner.setArgumentName(this->index, text);
  });
  typeEdit->onEdited.connect([this](const Designer::Type* t) {
    this->owner.setArgumentType(this->index, t);
    updateVisibility();
    updateSizeHint();
  });
  texture->onEdited.connect([this] { this->owner.setArgumentDefault(this->index, Variant(texture->texture())); });
  // Numbers are applied when the edit ends, so that a drag or a typed number is one step.
  angle->onEdited.connect([this](float v, bool final) {
    if(final)
      this->owner.setArgumentDefault(this->index, Variant(v));
  });
  integer->onEdited.connect([this](int32_t v, bool final) {
    if(final)
      this->owner.setArgumentDefault(this->index, Variant(v));
  });
  const auto vectorEdited = [this](const Vec4& v, bool final) {
    if(final)
      this->owner.setArgumentDefault(this->index, convertedDefault(v));
  };
  vector->onValueChanged.connect(vectorEdited);
  color->onValueChanged.connect(vectorEdited);
  const auto rangeEdited = [this](const Vec4&, bool final) {
    if(!final)
      return;
    this->owner.setArgumentRange(this->index, minEdit->value(), maxEdit->value());
    updateVisibility();
  };
  minEdit->onValueChanged.connect(rangeEdited);
  maxEdit->onValueChanged.connect(rangeEdited);
  items->onValueChanged.connect([this] { this->owner.setArgumentEnumList(this->index, items->items()); });
  for(VecWidget* v : {vector, minEdit, maxEdit})
    v->onResize.connect([this] { updateSizeHint(); });
  color->onResize.connect([this] { updateSizeHint(); });
  items->onResize.connect([this] { updateSizeHint(); });

  angle->setNormalized(true);
  minEdit->setRange(-10, 10);
  maxEdit->setRange(-10, 10);
  minEdit->setCollapsed(true);
  maxEdit->setCollapsed(true);

  nameEdit->setText(argument.name);
  if(argument.type != nullptr && argument.type->jsonName() != nullptr)
    typeEdit->setType(argument.type);
  fillDefault(argument.defaultValue);
  const Vec4 lo = finiteBound(argument.min, 0.f);
  const Vec4 hi = finiteBound(argument.max, 1.f);
  minEdit->setValue(lo);
  maxEdit->setValue(hi);
  vector->setRange(lo, hi);
  items->setItems(argument.enumItems);

  updateVisibility();
  setLayout(new FollowingStack());
  updateSizeHint();
}

void ArgumentsDelegate::ArgWidget::fillDefault(const Variant& value) {
  Vec4 v;
  if(const int32_t* i = value.getInt())
    v = Vec4{float(*i), 0, 0, 0};
  else if(const float* f = value.getFloat())
    v = Vec4{*f, 0, 0, 0};
  else if(const Vec2* v2 = value.getVec2())
    v = Vec4{v2->x, v2->y, 0, 0};
  else if(const Vec3* v3 = value.getVec3())
    v = Vec4{v3->x, v3->y, v3->z, 0};
  else if(const Vec4* v4 = value.getVec4())
    v = *v4;
  else {
    if(const ProjectItem* item = value.getItem())
      texture->setTexture(*item);
    return;
  }
  // A damaged file's NaN or huge value must not reach the integer conversion or the wheel.
  v             = finiteBound(v, 0.f);
  const float x = std::clamp(v.x, -2147483520.f, 2147483520.f);
  integer->setValue(int32_t(x));
  angle->setValue(v.x);
  vector->setValue(v);
  color->setValue(Vec3{v.x, v.y, v.z});
}

Variant ArgumentsDelegate::ArgWidget::convertedDefault(const Vec4& v) const {
  switch(componentCount(typeEdit->type())) {
  case 1:
    return Variant(v.x);
  case 2:
    return Variant(Vec2{v.x, v.y});
  case 3:
    return Variant(Vec3{v.x, v.y, v.z});
  default:
    return Variant(v);
  }
}

void ArgumentsDelegate::ArgWidget::updateVisibility() {
  using namespace Designer::Types;
  const Designer::Type* t = typeEdit->type();
  texture->setVisible(t == &Designer::Types::texture);
  angle->setVisible(t == &Designer::Types::angle);
  integer->setVisible(t == &int1);
  vector->setVisible(isOneOf(t, {&vec1, &vec2, &vec3, &vec4, &ivec1, &ivec2, &ivec3, &ivec4}));
  color->setVisible(t == &Designer::Types::color);

  const uint8_t n = componentCount(t);
  vector->setRange(minEdit->value(), maxEdit->value());
  const bool ranged = n > 0 && !isOneOf(t, {&enumeration, &Designer::Types::color, &colorId});
  minEdit->setVisible(ranged);
  maxEdit->setVisible(ranged);
  items->setVisible(t == &enumeration);

  // Enumerations count as integers: their range bounds item indices.
  const bool floating = t == nullptr || !(t->scalarKind == Designer::ScalarKind::Stepped ||
                                          t->scalarKind == Designer::ScalarKind::Integer ||
                                          t->scalarKind == Designer::ScalarKind::Enumeration);
  for(VecWidget* v : {vector, minEdit, maxEdit}) {
    v->setComponentCount(n);
    v->setFloatingPoint(floating);
  }
}

void ArgumentsDelegate::ArgWidget::updateSizeHint() { updateSizeHintFromLayout(*this); }

/*
 * Creates an editor widget for each port descriptor and routes its changes to the virtual
 * setValue, so a subclass decides what an edit does; here edits are ignored.
 */
#include "editors/nodes/parametersdelegate.h"

#include "designer/portdesc.h"
#include "ui/widgets/parameterwidget.h"

void ParametersDelegate::setValue(size_t, const Variant&, bool) {}

Tempest::Widget* ParametersDelegate::createView(const Designer::PortDesc& descriptor, const Variant& value,
                                                size_t index) {
  ParameterWidget* editor = ParameterWidget::createForPort(descriptor, value, index);
  editor->onChanged.connect([this](uint64_t row, const Variant& v, bool final) { setValue(size_t(row), v, final); });
  return editor;
}

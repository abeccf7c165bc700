/*
 * Builds a tab-separated text of render counts from View3d's list and hands it to a
 * ReplacedTextFile on each update.
 */
#include "ui/window/main/viewrenderfile.h"

#include "ui/widgets/view3d.h"

namespace {

const std::string& nameOf(const Tempest::Widget& view) {
  for(const Tempest::Widget* w = &view; w != nullptr; w = w->owner())
    if(!w->objectName().empty())
      return w->objectName();
  // Static, because the function returns a reference that has to outlive the call.
  static const std::string none = "view";
  return none;
}

}

ViewRenderFile::ViewRenderFile(std::filesystem::path path) : file(std::move(path)) {}

std::string ViewRenderFile::describe() {
  std::string out;
  for(const View3d::RenderCount& c : View3d::renderCounts())
    out += nameOf(*c.view) + '\t' + (c.shown ? '1' : '0') + '\t' + std::to_string(c.renders) + '\n';
  return out;
}

void ViewRenderFile::update() { file.write(describe()); }

#pragma once

// Items of a test project opened in the editor area with the editors the program builds: the
// content the loader would have read is delivered by the test (a paint mesh over a square whose
// one layer is a fill, or an empty graph), and the area's poll opens the editor.

#include "tests/ui/widgets/meshfixtures.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/nodegraph.h"
#include "paint/filleffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "ui/window/main/editorarea.h"

#include <gtest/gtest.h>

#include <string>

namespace ZorvaTest {

inline void deliverContent(Tempest::Device& device, const ProjectItem& it) {
  ItemStorage& s = it.storageRef();
  ItemContent  c;
  if(it.kind() == AssetKind::PaintMesh) {
    Paint::PaintMesh doc(makeMesh(device, {square()}));
    doc.textureSets[0].format.width  = 64;
    doc.textureSets[0].format.height = 64;
    doc.textureSets[0].layers[0].effects.clear();
    doc.textureSets[0].layers[0].addEffect(std::make_unique<Paint::FillEffect>());
    c.paintMesh = ContentPtr<Paint::PaintMesh>::make(std::move(doc));
    ASSERT_TRUE(s.applyPaintMesh(std::move(c), s.lastWriteTime()));
  } else {
    c.graph = ContentPtr<Designer::NodeGraph>::make();
    ASSERT_TRUE(s.applyGraph(std::move(c), s.lastWriteTime()));
  }
}

// Opens the item in a tab and lets the area's poll open its editor once the content is in; the
// tab's wrapper, or null.
inline EditorArea::EditorWrapper* openEditor(Tempest::Device& device, EditorArea& area, const ProjectItem& it,
                                             Tempest::ManualClock& clock) {
  area.openItem(it);
  if(it.storageRef().status() != ItemContent::documentStatus(it.kind()))
    deliverContent(device, it);
  EditorArea::EditorWrapper* w = nullptr;
  for(size_t i = 0; i < area.tabCount(); ++i)
    if(area.wrapper(i).item() == it)
      w = &area.wrapper(i);
  EXPECT_NE(w, nullptr);
  for(int turn = 0; w != nullptr && !w->isOpened() && turn < 100; ++turn) {
    clock.advance(1);
    Tempest::Application::processEvents();
  }
  EXPECT_TRUE(w != nullptr && w->isOpened()) << it.name();
  return w != nullptr && w->isOpened() ? w : nullptr;
}

}

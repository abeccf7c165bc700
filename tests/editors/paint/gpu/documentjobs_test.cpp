// The paint-mesh editor's edits, saves and new texture-set sizes while work of another thread
// holds the GPU's one queue: each returns, the window goes on, and once the queue runs the
// document holds what the same edits make without the hold.

#include "tests/editors/paint/gpu/editorfixture.h"
#include "tests/eventually.h"
#include "tests/platform/gfx/heldqueue.h"

#include "editors/paint/brushpanels.h"
#include "paint/brushexec.h"
#include "paint/painteffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace PaintEditorTest;

namespace {

std::vector<std::vector<uint8_t>> imagesOf(Tempest::Device& dev, const Paint::PaintMaterialEffect& fx) {
  std::vector<std::vector<uint8_t>> out;
  for(size_t i = 0; i < fx.targets.size(); ++i)
    for(size_t c = 0; c < ChannelTargets::Count; ++c)
      out.push_back(fx.targets[i][c].isEmpty() ? std::vector<uint8_t>{} : dev.readTexels(fx.targets[i][c].texture()));
  return out;
}

}

TEST_F(EditorTest, StrokesUndoRedoNewSizesABrushImageAndASaveReturnWhileTheQueueIsHeld) {
  openSquare();
  queue->jobContext = res.get();
  auto&  effect     = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  size_t ended      = 0;
  editor->saveEnded.connect([&] { ++ended; });
  Paint::Stroke red = uvStroke(), green = uvStroke();
  green.colors[0]         = {0, 1, 0, 1};
  green.points[1]         = {0.5f, 0.8f, 0.f};
  BrushShapeWidget& shape = window->addWidget(new BrushShapeWidget());
  {
    ZorvaTest::HeldQueue held(dev());
    editor->canvas(1).onStrokeFinished(red);
    editor->canvas(1).onStrokeFinished(green);
    editor->undo();
    editor->redo();
    editor->canvas(1).onStrokeFinished(red);
    editor->undo();
    ASSERT_TRUE(editor->textureSetList()->writeSets({Paint::TextureSetResize::Size{0, {32, 32}, {{0, 0}}}}));
    // A stroke after "OK" goes in over the new sizes.
    editor->canvas(1).onStrokeFinished(green);
    shape.setAlpha(res->fallbackWhite);
    EXPECT_TRUE(editor->saveWhenReady()) << "the save waits for the redraw, not the window";
    for(int turn = 0; turn < 20; ++turn) {
      clock.advance(10);
      window->resize(700 + turn, 500);
      Tempest::Application::processEvents();
    }
    EXPECT_TRUE(held.held()) << "an edit, the new sizes, the brush image or the save waited for the queue";
    EXPECT_EQ(ended, 0u);
    EXPECT_EQ(editor->paintMesh()->textureSets[0].format.width, 64) << "the old images stay until the redraw";
    EXPECT_EQ(effect.strokes.size(), 2u);
  }
  ASSERT_TRUE(TestEnv::eventually([&] {
    clock.advance(100);
    Tempest::Application::processEvents();
    return ended == 1;
  }));
  EXPECT_TRUE(editor->saveError().empty());
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(editor->paintMesh()->textureSets[0].format.width, 32);
  ASSERT_EQ(effect.strokes.size(), 3u) << "red, green, then green after the new sizes";
  ASSERT_FALSE(effect.targets[0][0].isEmpty());
  EXPECT_EQ(effect.targets[0][0].w(), 32u);

  // The same strokes replayed at the new size without a hold, texel for texel.
  BrushExec                  exec(*res);
  Paint::PaintMaterialEffect fresh(1);
  fresh.strokes = effect.strokes;
  fresh.replay(exec, *editor->paintMesh(), 0);
  EXPECT_EQ(imagesOf(dev(), effect), imagesOf(dev(), fresh));
  EXPECT_GT(std::filesystem::file_size(item.path()), 0u);
}

// An eraser over paint still held back behind a resize is a change: the layer it erases is
// empty only in the document as it stands without the held edits.
TEST_F(EditorTest, AnEraserOverPaintHeldBackIsKept) {
  auto&               effect = openSquareToPaint();
  const Paint::Stroke eraser = uvEraser();
  {
    ZorvaTest::HeldQueue held(dev());
    ASSERT_TRUE(editor->textureSetList()->writeSets({Paint::TextureSetResize::Size{0, {32, 32}, {{0, 0}}}}));
    editor->canvas(1).onStrokeFinished(uvStroke());
    editor->canvas(1).onStrokeFinished(eraser);
    EXPECT_TRUE(effect.strokes.empty()) << "the strokes wait behind the resize";
  }
  ASSERT_TRUE(TestEnv::eventually([&] {
    clock.advance(100);
    Tempest::Application::processEvents();
    return effect.strokes.size() == 2;
  })) << "strokes in: "
      << effect.strokes.size();
  EXPECT_TRUE(editor->isModified());
}

// A save with nothing else in flight runs on the worker: it returns while the queue is held (the
// read-backs of the painted images wait there, not on the window's thread), and ends once the
// queue runs.
TEST_F(EditorTest, ASaveReturnsAtOnceWhileTheQueueIsHeld) {
  openSquare();
  queue->jobContext = res.get();
  editor->canvas(1).onStrokeFinished(uvStroke());
  finishPending();
  ASSERT_TRUE(editor->isModified());
  size_t ended = 0;
  editor->saveEnded.connect([&] { ++ended; });
  {
    ZorvaTest::HeldQueue held(dev(), std::chrono::seconds(20));
    EXPECT_TRUE(editor->saveWhenReady()) << "the save was made on the window's thread";
    EXPECT_TRUE(held.held()) << "the save waited for the queue";
    EXPECT_EQ(ended, 0u);
  }
  ASSERT_TRUE(TestEnv::eventually([&] {
    clock.advance(10);
    Tempest::Application::processEvents();
    return ended == 1;
  }));
  EXPECT_TRUE(editor->saveError().empty());
  EXPECT_FALSE(editor->isModified());
}

// The "Resizing textures" bar stays while the new sizes are drawn and after, until the canvases
// show a composition of the new images.
TEST_F(EditorTest, TheResizeBarStaysUntilTheNewImagesAreShown) {
  openSquare();
  queue->jobContext = res.get();
  editor->canvas(1).onStrokeFinished(uvStroke());
  finishPending();
  const auto barShown = [&] {
    const auto cmds = paintWindow();
    return std::any_of(cmds.begin(), cmds.end(), [](const Tempest::VectorImage::Command& c) {
      return c.kind == Tempest::VectorImage::CommandKind::Text && c.text == "Resizing textures";
    });
  };
  ASSERT_FALSE(barShown());
  const size_t posted = queue->posted.size();
  {
    ZorvaTest::HeldQueue held(dev(), std::chrono::seconds(20));
    ASSERT_TRUE(editor->textureSetList()->writeSets({Paint::TextureSetResize::Size{0, {32, 32}, {{0, 0}}}}));
    clock.advance(10);
    Tempest::Application::processEvents();
    EXPECT_GE(editor->canvasArea().resizeStatus(), 0.f) << "no bar while the new sizes are drawn";
    EXPECT_TRUE(held.held());
  }
  // Drawn: the document takes the new images, and their composition is asked for.
  ASSERT_TRUE(TestEnv::eventually([&] {
    clock.advance(10);
    Tempest::Application::processEvents();
    return queue->posted.size() > posted;
  }));
  EXPECT_EQ(editor->paintMesh()->textureSets[0].format.width, 32);
  EXPECT_TRUE(barShown()) << "the bar left before the new images were shown";
  finishPending();
  EXPECT_FALSE(barShown()) << "the bar stays over the composition of the new images";
}

namespace {

// The editor with a second paint mesh in the project, to open in its place.
class TwoDocuments : public EditorTest {
  protected:
    void SetUp() override {
      dir.write("p/meshes/n.dmat");
      EditorTest::SetUp();
    }
};

}

// Another document given to the editor while a stroke waits for a composition that reads the
// first: the call returns at once, the stroke goes into the first document once it is free, and
// the editor then works on the second.
TEST_F(TwoDocuments, OpeningAnotherDocumentWaitsForTheHeldEditsNotTheWindow) {
  openSquare();
  Paint::PaintMesh& first  = *editor->paintMesh();
  auto&             effect = static_cast<Paint::PaintMaterialEffect&>(*first.findEffect(editor->selection()));
  const ProjectItem other  = ws->resolveReference("p:meshes/n.dmat");
  ASSERT_NE(other.storage(), nullptr);
  {
    Paint::PaintMesh doc(ZorvaTest::makeMesh(dev(), oneSquare()));
    ItemContent      c;
    c.paintMesh = ContentPtr<Paint::PaintMesh>::make(std::move(doc));
    other.storageRef().applyPaintMesh(std::move(c), other.storageRef().lastWriteTime());
  }
  {
    HeldDocument held(item);
    editor->canvas(1).onStrokeFinished(uvStroke());
    EXPECT_TRUE(editor->open(other));
    EXPECT_EQ(editor->paintMesh(), &first) << "the first document's edits go in first";
    held.release();
    EXPECT_FALSE(held.wasWaitedFor()) << "the open waited for the composition";
  }
  ASSERT_TRUE(TestEnv::eventually([&] {
    clock.advance(100);
    Tempest::Application::processEvents();
    return editor->item() == other;
  }));
  EXPECT_EQ(effect.strokes.size(), 1u) << "the stroke went into the first document";
  EXPECT_EQ(editor->paintMesh(), other.content<Paint::PaintMesh>());
}

namespace {

// The strokes of the selected paint layer in the file as it is on disk.
size_t strokesOnDisk(Tempest::Device& dev, const std::filesystem::path& path, const Paint::EffectAddress& at) {
  Paint::PaintMesh doc;
  doc.load(path, dev, [&dev](const Tempest::Pixmap& image, bool) {
    return RenderTarget(dev, Tempest::TextureFormat::RGBA8, image.w(), image.h());
  });
  return static_cast<Paint::PaintMaterialEffect&>(*doc.findEffect(at)).strokes.size();
}

}

// Ctrl+S, then a stroke while the save still runs: the save worked and says so, the stroke keeps
// the modified mark, and the next save writes it. Nothing edited since a running save began
// leaves the editor unmodified meanwhile.
TEST_F(EditorTest, AStrokeDuringASaveStaysUnsavedAndTheSaveIsToldAsDone) {
  openSquare();
  queue->jobContext = res.get();
  size_t ended      = 0;
  editor->saveEnded.connect([&] { ++ended; });
  const auto endOfSave = [&](size_t n) {
    return TestEnv::eventually([&] {
      clock.advance(100);
      Tempest::Application::processEvents();
      return ended == n;
    });
  };
  editor->canvas(1).onStrokeFinished(uvStroke());
  {
    ZorvaTest::HeldQueue held(dev());
    ASSERT_TRUE(editor->saveWhenReady());
    EXPECT_TRUE(editor->isSaveRunning());
    EXPECT_FALSE(editor->isModified()) << "nothing edited since the save began";
    editor->canvas(1).onStrokeFinished(uvStroke());
    EXPECT_TRUE(editor->isModified());
  }
  ASSERT_TRUE(endOfSave(1));
  EXPECT_TRUE(editor->saveWorked());
  EXPECT_TRUE(editor->saveError().empty());
  EXPECT_FALSE(editor->isSaveRunning());
  EXPECT_TRUE(editor->isModified()) << "the stroke made while it ran is still to save";
  EXPECT_EQ(strokesOnDisk(dev(), item.path(), editor->selection()), 1u) << "what was there at Ctrl+S";

  ASSERT_TRUE(editor->saveWhenReady());
  ASSERT_TRUE(endOfSave(2));
  EXPECT_TRUE(editor->saveWorked());
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(strokesOnDisk(dev(), item.path(), editor->selection()), 2u);
}

// Another program writes the file while a save of it runs: the save does not put its file in
// that one's place, and says why.
TEST_F(EditorTest, ASaveDoesNotReplaceAFileWrittenWhileItRuns) {
  openSquare();
  queue->jobContext = res.get();
  size_t ended      = 0;
  editor->saveEnded.connect([&] { ++ended; });
  editor->canvas(1).onStrokeFinished(uvStroke());
  {
    ZorvaTest::HeldQueue held(dev());
    ASSERT_TRUE(editor->saveWhenReady());
    // The save reads the painted images back through the held queue: it is still writing.
    std::ofstream(item.path(), std::ios::binary) << "another program's version";
    std::filesystem::last_write_time(item.path(),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  }
  ASSERT_TRUE(TestEnv::eventually([&] {
    clock.advance(100);
    Tempest::Application::processEvents();
    return ended == 1;
  }));
  EXPECT_FALSE(editor->saveWorked());
  EXPECT_TRUE(editor->saveMetOutsideChange());
  EXPECT_TRUE(editor->isModified());
  std::ifstream     in(item.path(), std::ios::binary);
  std::stringstream onDisk;
  onDisk << in.rdbuf();
  EXPECT_EQ(onDisk.str(), "another program's version");
}

// The file's document replaces the one a save or new texture-set sizes were made of, before their
// end reaches the editor: that end concerns the document before, never the one that replaced it.
TEST_F(EditorTest, ASaveOrResizeOfTheDocumentBeforeLeavesItsReplacementAlone) {
  for(const bool resize : {false, true}) {
    SCOPED_TRACE(resize ? "new sizes" : "a save");
    if(editor != nullptr)
      window->removeWidget(editor);
    openSquare();
    queue->jobContext = res.get();
    size_t ended      = 0;
    editor->saveEnded.connect([&] { ++ended; });
    editor->canvas(1).onStrokeFinished(uvStroke());
    if(resize) {
      ASSERT_TRUE(editor->textureSetList()->writeSets({Paint::TextureSetResize::Size{0, {32, 32}, {{0, 0}}}}));
    } else {
      ASSERT_TRUE(editor->saveWhenReady());
    }
    // The job has ended on its thread; the editor learns it at its next poll.
    ASSERT_TRUE(TestEnv::eventually([&] {
      for(const auto& [job, done] : queue->threadJobs)
        if(!done->load())
          return false;
      return !queue->threadJobs.empty();
    }));
    std::ofstream(item.path(), std::ios::binary) << "another program's version " << resize;
    std::filesystem::last_write_time(item.path(), std::filesystem::file_time_type::clock::now() +
                                                      std::chrono::seconds(resize ? 20 : 10));
    const Paint::PaintMesh& replacement = deliver(oneSquare());
    ASSERT_EQ(editor->paintMesh(), &replacement);
    editor->canvas(1).onStrokeFinished(uvStroke());
    for(int turn = 0; turn < 20; ++turn) {
      clock.advance(100);
      Tempest::Application::processEvents();
    }
    EXPECT_EQ(ended, 0u) << "the save of the document before was told as this one's";
    EXPECT_EQ(replacement.textureSets[0].format.width, 64) << "the sizes of the document before were applied";
    EXPECT_TRUE(editor->isModified()) << "the stroke on the replacement is unsaved";
    queue->threadJobs.clear();
  }
}

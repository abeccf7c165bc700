// A stroke's life in the paint-mesh editor's canvases while the composition that carries it is
// held back: drawn over the last delivered composition at the window's frame, kept after the
// release (under the next stroke too) until the composition posted after it is delivered, and
// rehearsed where nobody sees it once the opened document is shown.

#include "tests/editors/paint/gpu/editorfixture.h"

#include "tests/paint/logcapture.h"

#include "gpu/gpuexec.h"
#include "ui/widgets/view3d.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>

using namespace Tempest;
using PaintEditorTest::EditorTest;

namespace {

struct Tally {
    size_t red  = 0; // the brush's colour
    size_t blue = 0; // the delivered composition's
};

// What a rectangle of the window's picture shows.
Tally tally(const Pixmap& p, const Rect& canvas) {
  Tally t;
  for(int y = canvas.y; y < canvas.y + canvas.h; ++y)
    for(int x = canvas.x; x < canvas.x + canvas.w; ++x) {
      const uint8_t* q = static_cast<const uint8_t*>(p.data()) + (size_t(y) * p.w() + size_t(x)) * 4;
      t.red += q[0] > 150 && q[1] < 60 && q[2] < 60;
      t.blue += q[0] < 60 && q[1] < 60 && q[2] > 70;
    }
  return t;
}

}

// The square open with a delivered composition whose albedo is dark blue, the UV canvases
// showing the albedo alone and a hard red brush.
class LiveStrokeTest : public EditorTest {
  protected:
    void SetUp() override {
      EditorTest::SetUp();
      openSquare();
      deliverComposition();
      for(size_t i = 0; i < 2; ++i)
        editor->canvas(i).setViewChannel(0);
      BrushSettings red;
      red.colors[0]  = {1, 0, 0, 1};
      red.enables[0] = 1;
      red.size       = 10;
      red.hardness   = 1;
      editor->setBrush(red);
      at   = uv().mapToRoot(Point{uv().w() / 2, uv().h() / 2});
      area = Rect{at.x - 100, at.y - 100, 200, 200};
    }

    Canvas3d& uv() { return editor->canvas(1); }
    // Delivers a composition whose albedo is dark blue, with `coverage` laid over it in `brush`
    // as the compositor lays a stroke when one is given, and finishes the job posted last.
    void deliverComposition(const BrushSettings* brush = nullptr, const RenderTarget* coverage = nullptr) {
      GpuExec      exec(*res);
      ChannelSet   set(1, PixelFormat{64, 64, 8, 4, false});
      RenderTarget albedo(dev(), TextureFormat::RGBA8, 64, 64);
      exec.clear(albedo, {0.05f, 0.05f, 0.5f, 1});
      if(brush != nullptr) {
        const auto& c = brush->colors[0];
        albedo = exec.applyBrush(albedo.texture(), coverage->texture(), false, brush->opacity, {c.x, c.y, c.z, c.w});
      }
      set[0].set(0, std::move(albedo));
      ItemContent r;
      r.composed.push_back(ContentPtr<ChannelSet>::make(std::move(set)));
      r.setIndex = ItemContent::AllSets;
      item.storageRef().applyComposed(std::move(r));
      finishPending();
    }
    // Draws the views and tells what the window shows around the stroke.
    Tally  frame(const char* name) { return tally(picture(name), area); }
    Pixmap picture(const char* name) {
      run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
      return renderWindow(*window, name);
    }
    // The largest difference of a colour component between two pictures within `r`.
    static int worstDifference(const Pixmap& a, const Pixmap& b, const Rect& r) {
      int worst = 0;
      for(int y = r.y; y < r.y + r.h; ++y)
        for(int x = r.x; x < r.x + r.w; ++x)
          for(size_t k = 0; k < 3; ++k) {
            const size_t i = (size_t(y) * a.w() + size_t(x)) * 4 + k;
            worst          = std::max(worst, std::abs(int(static_cast<const uint8_t*>(a.data())[i]) -
                                                      int(static_cast<const uint8_t*>(b.data())[i])));
          }
      return worst;
    }
    // Before each post: a copy of the stroke target as the request reads it (`asked`), which
    // deliverComposition() lays over the composition as the worker would.
    void copyTargetsAtEachPost() {
      queue->onPost = [this] {
        if(editor->strokeTargets().empty())
          return;
        const RenderTarget& stroke = editor->strokeTargets()[0];
        asked                      = RenderTarget(dev(), stroke.format(), stroke.w(), stroke.h());
        GpuExec(*res).copyTexture(asked, stroke.texture());
      };
    }

    // Inside the square's UV layout, and the window's rectangle around it.
    Point        at;
    Rect         area;
    RenderTarget asked;
};

TEST_F(LiveStrokeTest, ShowsOverTheCompositionWhileItsOwnIsHeldBack) {
  const Tally before = frame("live_stroke_before");
  EXPECT_EQ(before.blue, 200u * 200u);
  EXPECT_EQ(before.red, 0u);

  input->press(at);
  input->move(Point{at.x + 30, at.y});
  ASSERT_TRUE(uv().isStrokeActive());
  ASSERT_FALSE(queue->posted.empty());
  ASSERT_FALSE(queue->last().finished) << "the composition of the stroke is held back";
  const Tally painting = frame("live_stroke_held_back");
  EXPECT_TRUE(editor->liveStroke().isShown());
  EXPECT_GT(painting.red, 200u) << "the stroke shows before its composition";
  EXPECT_GT(painting.blue, 20000u) << "over the composition delivered before";

  // Released, the stroke stays until the composition posted after the release is delivered:
  // the one held back carries only part of it.
  input->release(Point{at.x + 30, at.y});
  EXPECT_GT(frame("live_stroke_released").red, 200u);
  finishPending();
  EXPECT_TRUE(editor->liveStroke().isShown());
  EXPECT_GT(frame("live_stroke_first_delivered").red, 200u);
  finishPending();
  EXPECT_FALSE(editor->liveStroke().isShown());
  EXPECT_EQ(frame("live_stroke_done").red, 0u) << "the delivered composition is shown as it is";
}

// Once the opened document's composition is shown, no input came for a quiet moment, no frame is
// due and the GPU is idle, the rehearsal runs one part per idle turn: each canvas's dab, brush,
// eraser and mask, then its view's three rounds (over a stroke kept under the next, with nothing
// carried, with a part carried), each drawn in a frame of its own; then the blend and the
// worker's steps, asked once. The picture stays as it was, neither canvas is drawn again, no
// frame is asked for after it, its start and end are logged once each, and a later delivery
// rehearses nothing.
TEST_F(LiveStrokeTest, TheRehearsalTakesOnePartPerIdleTurnAfterAQuietMoment) {
  ZorvaTest::LogCapture log;
  const StrokeLife&     life     = editor->strokeLife();
  View3d&               meshView = editor->canvas(0).canvasView();
  View3d&               uvView   = uv().canvasView();
  const Tally           before   = frame("rehearsal_before");
  EXPECT_EQ(before.blue, 200u * 200u);
  ASSERT_TRUE(life.isRehearsalDue()) << "no rehearsal after the opening";
  const uint64_t uvRenders = uvView.renderCount(), meshRenders = meshView.renderCount();
  dev().waitSubmitted(60000);

  // The quiet moment counts from the opening.
  clock.advance(StrokeLife::QuietMs - 1);
  Application::processEvents();
  EXPECT_EQ(life.rehearsalPartsDone(), 0u) << "rehearsed before a quiet moment";
  clock.advance(1);

  const std::array<View3d*, 2>    views = {&meshView, &uvView};
  std::array<std::vector<int>, 2> rounds;
  std::array<uint32_t, 2>         drawn = {0, 0};
  size_t                          done  = 0;
  for(int turn = 0; turn < 100 && life.isRehearsalDue(); ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    Application::processEvents();
    EXPECT_LE(life.rehearsalPartsDone(), done + 1) << "more than one part in an idle turn";
    done = life.rehearsalPartsDone();
    // The window's frame: a view's round is drawn in it.
    const Tally t = frame("rehearsal_turn");
    EXPECT_EQ(t.blue, before.blue);
    EXPECT_EQ(t.red, 0u);
    for(size_t v = 0; v < views.size(); ++v) {
      const uint32_t now = views[v]->roundsRehearsed();
      const uint32_t add = now & ~drawn[v];
      EXPECT_LE(std::popcount(add), 1) << "two rounds of a view in one frame";
      if(add != 0)
        rounds[v].push_back(std::countr_zero(add));
      drawn[v] = now;
    }
    dev().waitSubmitted(60000);
    clock.advance(StrokeLife::RehearsalRetryMs);
  }
  EXPECT_FALSE(life.isRehearsalDue());
  EXPECT_EQ(done, life.rehearsalParts());
  // Round 2 is a press over a stroke kept under it, whose program a kept stroke's image format
  // makes another one on a software device.
  for(size_t v = 0; v < views.size(); ++v)
    EXPECT_EQ(rounds[v], (std::vector<int>{2, 1, 0})) << "view " << v << " did not draw each round in its turn";
  ASSERT_EQ(queue->rehearsed.size(), 1u) << "the worker's side of a stroke was not rehearsed once";
  EXPECT_TRUE(queue->rehearsed[0] == queue->last().address) << "rehearsed on another effect than the one painted";
  EXPECT_EQ(uvView.renderCount(), uvRenders) << "the rehearsal drew the canvas again";
  EXPECT_EQ(meshView.renderCount(), meshRenders);
  EXPECT_FALSE(View3d::anyDirty()) << "a frame is asked for after the rehearsal";
  const auto at = [&](const std::string& line) {
    return std::count(log.lines.begin(), log.lines.end(), line) == 1
               ? std::find(log.lines.begin(), log.lines.end(), line) - log.lines.begin()
               : -1;
  };
  EXPECT_GE(at("[D] rehearsing a stroke's steps"), 0) << "the start is not logged once";
  EXPECT_GT(at("[D] a stroke's steps rehearsed"), at("[D] rehearsing a stroke's steps"))
      << "the end is not logged once after the start";

  deliverComposition();
  clock.advance(StrokeLife::QuietMs + 10);
  Application::processEvents();
  EXPECT_FALSE(life.isRehearsalDue()) << "a later delivery rehearsed again";
  EXPECT_EQ(queue->rehearsed.size(), 1u) << "a later delivery rehearsed the worker's side again";
}

// Input over a canvas or a new size stops the rehearsal: a view's round asked for and not drawn
// yet is taken back, nothing more runs until no input came for a quiet moment, and it then goes
// on where it stopped.
TEST_F(LiveStrokeTest, TheRehearsalStopsAtInputOrAResizeAndGoesOnAfterAQuietMoment) {
  ZorvaTest::LogCapture log;
  const StrokeLife&     life     = editor->strokeLife();
  View3d&               meshView = editor->canvas(0).canvasView();
  dev().waitSubmitted(60000);
  clock.advance(StrokeLife::QuietMs);
  // The parts before the mesh view's first round, which is asked for in the fifth.
  constexpr size_t FirstRound = Canvas3d::RehearseViewOverKept + 1;
  const auto       turnsUntil = [&](size_t parts) {
    for(int turn = 0; turn < 20 && life.rehearsalPartsDone() < parts; ++turn) {
      dev().waitSubmitted(60000);
      Application::processEvents();
      clock.advance(StrokeLife::RehearsalRetryMs);
    }
  };
  turnsUntil(FirstRound);
  ASSERT_EQ(life.rehearsalPartsDone(), FirstRound);
  ASSERT_TRUE(meshView.isRehearsalDue());

  struct Case {
      const char*           name;
      std::function<void()> disturb;
  };
  const Case cases[] = {
      {"pointer",
       [&] {
         input->move(Point{at.x + 5, at.y});
       }},
      {"resize", [&] { editor->setGeometry(0, 0, 780, 590); }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.disturb();
    EXPECT_FALSE(meshView.isRehearsalDue()) << "the round asked for stays for the next frame";
    EXPECT_EQ(life.rehearsalPartsDone(), FirstRound - 1);
    for(uint64_t waited = 0; waited + StrokeLife::RehearsalRetryMs < StrokeLife::QuietMs;
        waited += StrokeLife::RehearsalRetryMs) {
      clock.advance(StrokeLife::RehearsalRetryMs);
      Application::processEvents();
    }
    run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
    EXPECT_EQ(life.rehearsalPartsDone(), FirstRound - 1) << "a part ran before a quiet moment";
    EXPECT_EQ(meshView.roundsRehearsed(), 0u);
    dev().waitSubmitted(60000);
    clock.advance(StrokeLife::QuietMs);
    Application::processEvents();
    EXPECT_EQ(life.rehearsalPartsDone(), FirstRound) << "it did not go on where it stopped";
    EXPECT_TRUE(meshView.isRehearsalDue());
  }
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "[D] rehearsing a stroke's steps"), 1);
  EXPECT_FALSE(log.has("[D] a stroke's steps rehearsed"));
}

// While the window still has frames due after the opening, the rehearsal waits for them.
TEST_F(EditorTest, TheRehearsalWaitsUntilTheWindowHasNoFrameDue) {
  makeEditor();
  deliver(oneSquare());
  queue->framesDue = true;
  ASSERT_TRUE(editor->open(item));
  ASSERT_EQ(queue->posted.size(), 1u);
  EXPECT_TRUE(queue->last().prepareNext) << "the opening's composition does not prepare the first stroke";
  ItemContent r;
  ChannelSet  set(1, PixelFormat{64, 64, 8, 4, false});
  set[0].set(0, RenderTarget(dev(), TextureFormat::RGBA8, 64, 64));
  r.composed.push_back(ContentPtr<ChannelSet>::make(std::move(set)));
  r.setIndex = ItemContent::AllSets;
  item.storageRef().applyComposed(std::move(r));
  finishPending();
  dev().waitSubmitted(60000);
  clock.advance(StrokeLife::QuietMs + 40);
  Application::processEvents();
  EXPECT_EQ(editor->strokeLife().rehearsalPartsDone(), 0u) << "rehearsed while the window had frames due";
  EXPECT_TRUE(queue->rehearsed.empty()) << "the worker's side rehearsed while the window had frames due";
  queue->framesDue = false;
  clock.advance(10);
  Application::processEvents();
  EXPECT_EQ(editor->strokeLife().rehearsalPartsDone(), 1u);
  EXPECT_EQ(queue->posted.size(), 1u) << "the opening cost more than one composition";
}

// A composition delivered while the stroke is drawn carries the part drawn before it was asked
// for: with a soft brush at half opacity, laying that part over it again would show the stroke
// darker than it will be. Over it the live stroke lays only what was drawn after, and shows what
// the composition of the whole stroke will show.
TEST_F(LiveStrokeTest, ACompositionCarryingPartOfTheStrokeShowsItOnce) {
  BrushSettings soft = editor->brush();
  soft.hardness      = 0;
  soft.opacity       = 0.5f;
  editor->setBrush(soft);
  const auto redSum = [&](const Pixmap& p) {
    uint64_t s = 0;
    for(int y = area.y; y < area.y + area.h; ++y)
      for(int x = area.x; x < area.x + area.w; ++x)
        s += static_cast<const uint8_t*>(p.data())[(size_t(y) * p.w() + size_t(x)) * 4];
    return s;
  };
  // A step composes the stroke as its targets were when it was asked for.
  copyTargetsAtEachPost();

  // The first step goes with the first move; the second move is drawn while it is composed.
  input->press(at);
  input->move(Point{at.x + 15, at.y});
  ASSERT_GT(queue->last().strokeTiles, 0u) << "a step of the stroke was asked for";
  input->move(Point{at.x + 30, at.y});
  deliverComposition(&soft, &asked);
  const Pixmap first = picture("live_stroke_first_step_carried");

  input->move(Point{at.x + 60, at.y});
  const Pixmap beyond = picture("live_stroke_beyond_first_step");
  EXPECT_GT(redSum(beyond), redSum(first)) << "what was drawn after the first step shows";
  // What was drawn since the step before is asked for at the delivery.
  deliverComposition(&soft, &asked);
  ASSERT_GT(queue->last().strokeTiles, 0u);
  ASSERT_FALSE(queue->last().finished);
  deliverComposition(&soft, &asked);
  ASSERT_TRUE(editor->liveStroke().isShown());
  const Pixmap whole = picture("live_stroke_second_step_carried");
  EXPECT_LE(worstDifference(beyond, whole, area), 2) << "the part the first step carried was laid once";
  input->release(Point{at.x + 60, at.y});
}

// The views lay the stroke over the composition as they draw it: showing it makes no image (at
// 8192² one channel is 256 MB, whose first touch alone costs a large part of a second).
TEST_F(LiveStrokeTest, MakesNoImageOfItsOwn) {
  // The views' own targets are made at their first frame.
  frame("live_stroke_views_made");
  input->press(at);
  input->move(Point{at.x + 30, at.y});
  ASSERT_TRUE(uv().isStrokeActive());
  ASSERT_TRUE(editor->liveStroke().isShown());
  dev().waitSubmitted(60000);
  const uint64_t held = dev().counters().textureBytesHeld;
  dev().resetTexturePeak();
  run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
  dev().waitSubmitted(60000);
  EXPECT_EQ(dev().counters().textureBytesPeak, held);
  EXPECT_GT(frame("live_stroke_no_image").red, 200u) << "the frames showed the stroke";
  input->release(Point{at.x + 30, at.y});
}

// A stroke ends before its composition is delivered and the next begins: the ended one stays
// shown under the new one until the composition posted after its end is delivered, while the
// targets hold only the new one from its first point.
TEST_F(LiveStrokeTest, AStrokeEndedStaysShownUnderTheNextUntilItsCompositionIsDelivered) {
  input->press(at);
  input->move(Point{at.x - 40, at.y});
  input->release(Point{at.x - 40, at.y});
  const Rect  firstArea{at.x - 50, at.y - 10, 60, 20};
  const Tally ended = tally(picture("live_stroke_ended"), firstArea);
  EXPECT_GT(ended.red, 200u);
  EXPECT_TRUE(editor->liveStroke().isShown());

  // Far enough from the first not to touch it.
  const Point second{at.x + 60, at.y + 60};
  const Rect  secondArea{second.x - 10, second.y - 10, 20, 20};
  input->press(second);
  const Pixmap both = picture("live_stroke_next_over_the_one_before");
  EXPECT_TRUE(editor->liveStroke().isBeforeShown());
  EXPECT_EQ(tally(both, firstArea).red, ended.red) << "the stroke before vanished at the next press";
  EXPECT_GT(tally(both, secondArea).red, 0u) << "the next stroke's press does not show";

  // The step of the first stroke in flight at its end carries only part of it.
  deliverComposition();
  EXPECT_TRUE(editor->liveStroke().isBeforeShown())
      << "a composition asked for before the stroke ended ended its preview";
  for(int i = 0; i < 4 && editor->liveStroke().isBeforeShown(); ++i)
    deliverComposition();
  EXPECT_FALSE(editor->liveStroke().isBeforeShown());
  // The compositions here carry nothing: what shows of the first stroke would be in the targets.
  EXPECT_EQ(tally(picture("live_stroke_next_alone"), firstArea).red, 0u)
      << "the first stroke left the targets at the second's press";
  input->release(second);
}

// The same with a soft brush at half opacity: the step of the ended stroke delivered after the
// next press carries part of it, which the stroke kept under the new one then lays only beyond.
TEST_F(LiveStrokeTest, AStrokeKeptUnderTheNextShowsWhatItsStepCarriedOnce) {
  BrushSettings soft = editor->brush();
  soft.hardness      = 0;
  soft.opacity       = 0.5f;
  editor->setBrush(soft);
  copyTargetsAtEachPost();
  input->press(at);
  input->move(Point{at.x - 20, at.y});
  ASSERT_GT(queue->last().strokeTiles, 0u) << "a step of the stroke was asked for";
  input->move(Point{at.x - 40, at.y});
  input->release(Point{at.x - 40, at.y});
  input->press(Point{at.x + 60, at.y + 60});
  ASSERT_TRUE(editor->liveStroke().isBeforeShown());
  const Rect   firstArea{at.x - 55, at.y - 15, 70, 30};
  const Pixmap kept = picture("live_stroke_kept_before_its_step");

  deliverComposition(&soft, &asked);
  ASSERT_TRUE(editor->liveStroke().isBeforeShown());
  const Pixmap carried = picture("live_stroke_kept_after_its_step");
  EXPECT_LE(worstDifference(kept, carried, firstArea), 2) << "the part its step carried was laid twice";
  input->release(Point{at.x + 60, at.y + 60});
}

TEST_F(EditorTest, AnErasingStrokeShowsOnlyThroughTheComposition) {
  openSquare();
  BrushSettings eraser;
  eraser.tool = BrushSettings::Eraser;
  editor->setBrush(eraser);
  Canvas3d&   uv = editor->canvas(1);
  const Point at = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  input->press(at);
  input->move(Point{at.x + 30, at.y});
  ASSERT_TRUE(uv.isStrokeActive());
  EXPECT_FALSE(editor->liveStroke().isShown());
  input->release(Point{at.x + 30, at.y});
}

// While a stroke is drawn on one canvas, the other follows it as its own frames' cost allows:
// on a device where they cost milliseconds it follows every move; on one where they cost a
// large part of a second it draws no frame while the stroke moves, not even for the press, as a
// move coming meanwhile would queue behind that frame, and shows the stroke once it rests. The
// release shows the stroke on the canvas painted on at once; the slow one shows it after a rest,
// so that a next press soon after the release does not find its frame ahead of it.
TEST_F(EditorTest, DuringAStrokeTheOtherCanvasRedrawsAtThePaceOfItsFrameCost) {
  openSquare();
  Canvas3d&   mesh = editor->canvas(0);
  Canvas3d&   uv   = editor->canvas(1);
  const Point at   = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});

  constexpr int      Moves  = 16;
  constexpr uint64_t MoveMs = 100;
  struct Case {
      const char* name;
      uint64_t    frameMs;
      int         meshRedraws;
      // Whether the stroke's rest brings a redraw still due.
      bool redrawnAtRest;
  };
  // A slow canvas waits until no request came for HeldCostFactor times its frame cost.
  static_assert(Canvas3d::HeldCostFactor * 50 > MoveMs);
  const Case cases[] = {{"fast", 1, Moves, false}, {"slow", 50, 0, true}};
  uint32_t   slot    = 0;
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = [&] {
      run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, slot); });
      View3d::frameCompleted(slot, c.frameMs);
      slot ^= 1u;
    };
    // Both drawn in frames of this cost, as many as the cost is taken from.
    for(size_t i = 0; i < View3d::CostSamples; ++i) {
      mesh.invalidateView();
      uv.invalidateView();
      frame();
    }
    ASSERT_EQ(mesh.canvasView().frameCost(), c.frameMs);

    input->press(at);
    ASSERT_TRUE(uv.isStrokeActive());
    EXPECT_TRUE(mesh.redrawsHeld());
    EXPECT_FALSE(uv.redrawsHeld());
    EXPECT_EQ(mesh.canvasView().isDirty(slot), c.meshRedraws > 0) << "the press's first point";
    frame();

    // Moves and deliveries of the stroke's compositions: the canvas painted on shows each.
    int   meshRedraws = 0;
    Point p           = at;
    for(int i = 1; i <= Moves; ++i) {
      SCOPED_TRACE("move " + std::to_string(i));
      p.x += 2;
      input->move(p);
      finishPending();
      clock.advance(MoveMs);
      Tempest::Application::processEvents();
      EXPECT_TRUE(uv.canvasView().isDirty(slot));
      meshRedraws += mesh.canvasView().isDirty(slot);
      frame();
    }
    EXPECT_EQ(meshRedraws, c.meshRedraws);
    // The stroke rests: what is still due is drawn, then nothing new, nothing redrawn.
    clock.advance(Canvas3d::HeldCostFactor * c.frameMs);
    Tempest::Application::processEvents();
    EXPECT_EQ(mesh.canvasView().isDirty(slot), c.redrawnAtRest);
    frame();
    clock.advance(Canvas3d::HeldCostFactor * c.frameMs + MoveMs);
    Tempest::Application::processEvents();
    EXPECT_FALSE(mesh.canvasView().isDirty(slot));

    // The release shows the stroke on the canvas painted on at once, however soon after the
    // last render; the other one shows it at once only where its frames are cheap.
    p.x += 2;
    input->move(p);
    frame();
    input->release(p);
    const bool slow = c.redrawnAtRest;
    EXPECT_TRUE(!slow || mesh.redrawsHeld());
    EXPECT_EQ(mesh.canvasView().isDirty(slot), !slow);
    EXPECT_TRUE(uv.canvasView().isDirty(slot));
    finishPending();
    frame();
    if(slow) {
      // The composition the release posted was delivered meanwhile: still one redraw, after the rest.
      clock.advance(Canvas3d::HeldCostFactor * c.frameMs - 1);
      Tempest::Application::processEvents();
      EXPECT_FALSE(mesh.canvasView().isDirty(slot)) << "before the rest";
      clock.advance(1);
      Tempest::Application::processEvents();
      EXPECT_TRUE(mesh.canvasView().isDirty(slot)) << "after the rest";
      frame();
    }
  }
}

// Strokes made as quickly as people make them, each pressed at the release of the one before,
// while the compositions are held back: at each press every ended stroke still shows exactly as
// at its end, and each stays until the composition posted after its end is delivered (the
// compositions here carry what their request read of the stroke targets). One composition
// arrives before the second stroke's press, so that the first goes before the others. Once the kept strokes' copies are
// made, a press makes no image.
struct QuickStrokes {
    const char* name;
    int         strokes;
    float       hardness;
    float       opacity;
};

class QuickStrokesTest : public LiveStrokeTest, public ::testing::WithParamInterface<QuickStrokes> {};

TEST_P(QuickStrokesTest, EachStaysShownUntilItsCompositionIsDelivered) {
  const QuickStrokes& c     = GetParam();
  BrushSettings       brush = editor->brush();
  brush.hardness            = c.hardness;
  brush.opacity             = c.opacity;
  editor->setBrush(brush);
  // Each composition carries what its request read of the stroke targets.
  copyTargetsAtEachPost();
  const auto start  = [&](int i) { return Point{at.x - 70 + 35 * i, at.y - 40}; };
  const auto end    = [&](int i) { return Point{start(i).x, start(i).y + 40}; };
  const auto areaOf = [&](int i) { return Rect{start(i).x - 15, start(i).y - 15, 30, 70}; };
  const auto name   = [&](const char* what, int i) {
    return "quick_strokes_" + std::string(c.name) + "_" + what + "_" + std::to_string(i);
  };

  // Two rounds: the second finds every copy made by the first.
  for(int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Pixmap        blank = picture(name("blank", round).c_str());
    std::vector<Pixmap> ended;
    // The jobs posted before each stroke's end: the next one posted is the one that carries it.
    std::vector<size_t> postedAtEnd;
    for(int i = 0; i < c.strokes; ++i) {
      SCOPED_TRACE("stroke " + std::to_string(i));
      // The composition in flight since the first stroke's step arrives before the second's
      // press; the one posted then carries the first stroke, which goes before the others.
      if(i == 1)
        deliverComposition(&brush, &asked);
      dev().waitSubmitted(60000);
      const uint64_t made = dev().counters().textureBytesMade;
      input->press(start(i));
      dev().waitSubmitted(60000);
      if(round == 1) {
        EXPECT_EQ(dev().counters().textureBytesMade, made) << "the press made an image";
      }
      const Pixmap atPress = picture(name("press", i).c_str());
      for(int k = 0; k < i; ++k) {
        EXPECT_GT(worstDifference(ended[size_t(k)], blank, areaOf(k)), 20) << "stroke " << k << " showed nothing";
        EXPECT_LE(worstDifference(ended[size_t(k)], atPress, areaOf(k)), 2)
            << "stroke " << k << " is not shown as at its end at the press of stroke " << i;
      }
      input->move(end(i));
      input->release(end(i));
      postedAtEnd.push_back(queue->posted.size());
      ended.push_back(picture(name("end", i).c_str()));
    }
    // The next round's first press, then the compositions one by one.
    input->press(start(c.strokes));
    EXPECT_EQ(editor->strokeLife().keptCount(), size_t(c.strokes));
    for(int delivery = 0; delivery < 2 * c.strokes && editor->strokeLife().keptCount() > 0; ++delivery) {
      SCOPED_TRACE("delivery " + std::to_string(delivery));
      deliverComposition(&brush, &asked);
      const Pixmap p       = picture(name("delivered", delivery).c_str());
      size_t       waiting = 0;
      for(int k = 0; k < c.strokes; ++k) {
        const size_t after = postedAtEnd[size_t(k)];
        if(after < queue->posted.size() && queue->posted[after]->finished)
          continue;
        ++waiting;
        EXPECT_LE(worstDifference(ended[size_t(k)], p, areaOf(k)), 2)
            << "stroke " << k << " went before its composition was delivered";
      }
      EXPECT_EQ(editor->strokeLife().keptCount(), waiting) << "a stroke is kept after its composition";
    }
    EXPECT_FALSE(editor->liveStroke().isBeforeShown());
    input->release(start(c.strokes));
    // The last stroke's own composition.
    deliverComposition(&brush, &asked);
    deliverComposition(&brush, &asked);
  }
}

INSTANTIATE_TEST_SUITE_P(LiveStrokeTest, QuickStrokesTest,
                         ::testing::Values(QuickStrokes{"three", 3, 1.f, 1.f}, QuickStrokes{"four", 4, 1.f, 1.f},
                                           QuickStrokes{"four_soft_half", 4, 0.f, 0.5f}),
                         [](const ::testing::TestParamInfo<QuickStrokes>& info) {
                           return std::string(info.param.name);
                         });

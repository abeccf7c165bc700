#pragma once

#include "app/foundation/itemcontent.h"
#include "editors/paint/carriedcoverage.h"
#include "editors/paint/composequeue.h"
#include "editors/paint/strokepreview.h"
#include "gpu/rendertarget.h"
#include "jobs/baseworker.h"
#include "paint/brushsettings.h"
#include "paint/scene3d.h"
#include "platform/core/timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Canvas3d;
class ComposeRequests;
class StrokePreparation;
namespace Paint {
struct DrawnFootprints;
}
namespace Tempest {
class Widget;
}

// A stroke's life outside the document: shown from its targets while it is drawn, handed over to
// the composition that carries it (only the coverage beyond what the composition on screen
// carries is laid), kept shown under the next strokes when they are pressed before its
// composition arrives (however many), and hidden once the first composition posted after its
// end is delivered.
// It also rehearses a stroke where nobody sees it once the opened document is shown, so that the
// first real stroke compiles nothing: only after a quiet moment, one part per idle turn, giving
// way to the user's input and to resizes. The editor keeps its panels and
// commands and tells this class what happened to the stroke and to its compositions. UI thread
// only.
class StrokeLife {
  public:
    // What the editor answers for it.
    struct Host {
        // Whether a stroke may be rehearsed now: a document is open and shown, nothing is held
        // back or composed, no stroke is drawn (the pipelines of its first passes aside).
        std::function<bool()> mayRehearse;
        // Makes the stroke targets and what the next stroke starts from (see prepareNextStroke).
        std::function<void()> prepareNextStroke;
        // A request for the next stroke on the selected effect with the brush.
        std::function<ComposeQueue::Request()> nextStrokeRequest;
    };

    // How often a rehearsal waiting for the window's frames, the GPU or the pipelines tries
    // again.
    static constexpr uint64_t RehearsalRetryMs = 4;
    // How long no input must have come before the rehearsal starts or goes on: a part started
    // just before the user's next move would hold that move's frame on a software device.
    static constexpr uint64_t QuietMs = 300;

    // `canvases` is the editor's list, which it fills after this is made.
    StrokeLife(std::vector<Canvas3d*>& canvases, StrokePreparation& stroke, ComposeRequests& requests,
               ComposeQueue& queue, Host host);
    StrokeLife(const StrokeLife&)            = delete;
    StrokeLife& operator=(const StrokeLife&) = delete;

    // What the canvases lay over the composition.
    StrokePreview&       preview() { return strokePreview; }
    const StrokePreview& preview() const { return strokePreview; }

    // New stroke targets were made: what the composition on screen carries of them starts empty.
    void targetsPrepared();
    // The stroke drew on a painted material: its targets are shown over the composition.
    void show(uint64_t set, const BrushSettings& brush);
    // The canvases show the composition alone again.
    void hide();
    // A press: the stroke that ended before it and is still shown stays shown under the new one,
    // with the ones kept before it, each until the first composition posted after its end is
    // delivered, as the targets are cleared for the new one.
    void keepEnded();
    // The strokes kept under the new one are no longer shown.
    void hideKept();
    // How many ended strokes are kept under the one in progress.
    size_t keptCount() const { return kept.size(); }
    // A stroke or fill ended: the stroke shown stays as it is.
    void ended();
    // The stroke went into the document with `drawn`, the copies of its targets its command
    // takes: it stays shown from them once its targets are cleared for the next one.
    void endedWith(const Paint::DrawnFootprints& drawn);
    // A step of the stroke was asked for with its targets as they are now; `changed` per tile.
    void stepRequested(std::span<const GpuExec::Rect> changed);
    // A composition was posted: the first one after a stroke's end carries it whole.
    void posted(const std::shared_ptr<BaseWorker::Job>& job);
    // Before a delivery replaces the composition on screen (`shown`) with `arriving` (null:
    // none): tells the strokes shown what of them the new one carries.
    void beforeDelivery(const Scene3d::TextureSets& shown, const ItemContent::ComposedSets* arriving);
    // `job` was delivered and its composition is shown.
    void delivered(const std::shared_ptr<BaseWorker::Job>& job);

    // A document was opened: a stroke is rehearsed once it is shown and the window is idle.
    void rehearseAfterOpening();
    // Input came to the canvases, or they were resized: the rehearsal stops (a part asked of a
    // view and not drawn yet is taken back) and goes on after a quiet moment.
    void inputCame();
    // Runs the next part of a rehearsal that is due, once no input came for QuietMs, no frame is
    // due and the GPU is idle; one part per idle turn. Its start and its end (the worker's part
    // done too) are logged. Otherwise waits: for a delivery while the document is composed or
    // a stroke shown, else for a retry.
    void rehearseWhenIdle();
    bool isRehearsalDue() const { return rehearsalDue; }
    // The parts run so far (the canvases' parts, then the worker's).
    size_t rehearsalPartsDone() const { return rehearsalStep; }
    // Every part of a rehearsal: each canvas's, then the blend and the worker's steps.
    size_t rehearsalParts() const { return canvases.size() * Canvas3dParts + 1; }

    // Names, in a message, the texture set `setName` that a stroke or fill outside the current
    // one met; asked after the release that ended the stroke, while `owner` lives.
    static void tellOtherSet(const std::string& setName, Tempest::Widget& owner);

  private:
    // An ended stroke still shown under the next ones: what it drew (shares of the copies its
    // command takes) and where, its brush, the part of it the composition on screen carries, and
    // the first job posted after it ended.
    struct Kept {
        uint64_t                         set = 0;
        BrushSettings                    brush;
        std::vector<RenderTarget>        drawn;
        std::vector<GpuExec::Rect>       inked;
        std::unique_ptr<CarriedCoverage> carried;
        std::shared_ptr<BaseWorker::Job> after;
    };

    GpuExec& exec() const;
    void     redraw() const;
    // Lays the kept strokes under the one in progress: one as it is, several merged into one
    // coverage (mergeKept).
    void layKept();
    // Per tile, the coverage of every kept stroke at its opacity, united as the compositor lays
    // strokes one over the other, and the same of what the composition on screen carries of
    // them: laid at full opacity, they show what the strokes laid one by one show when their
    // colours are the same. The targets are made once and kept for the next presses.
    void mergeKept();
    // Unites `layers(i)` (i < kept.size()) at each kept stroke's opacity into `into` within
    // `clip`, going through `scratch`.
    void unite(RenderTarget& into, RenderTarget& scratch, const GpuExec::Rect& clip,
               const std::function<const RenderTarget*(size_t)>& layers);
    // Whether the two are laid in the same colours over the same set, so that they merge.
    static bool layAlike(const Kept& a, const Kept& b);
    // The first `count` kept strokes go; their coverage copies serve the next strokes.
    void                             dropKept(size_t count);
    std::unique_ptr<CarriedCoverage> spareCoverage();

    std::vector<Canvas3d*>& canvases;
    StrokePreparation&      stroke;
    ComposeRequests&        requests;
    ComposeQueue&           queue;
    Host                    host;

    StrokePreview strokePreview;
    // What the composition on screen carries of the stroke in progress.
    std::unique_ptr<CarriedCoverage> carriedCoverage = std::make_unique<CarriedCoverage>();
    // The first compose job posted after the stroke the preview still shows ended: its delivery
    // ends the preview.
    std::shared_ptr<BaseWorker::Job> afterStroke;
    // What the targets held at the end of the stroke the preview still shows (shares of the
    // copies its command takes) and where it inked, for it to stay shown once they are cleared
    // for the next one.
    std::vector<RenderTarget>  drawnShown;
    std::vector<GpuExec::Rect> inkedShown;
    // The ended strokes shown under the one in progress, oldest first.
    std::vector<Kept> kept;
    // Coverage copies of strokes gone, for the next ones: a press makes none.
    std::vector<std::unique_ptr<CarriedCoverage>> spare;
    // Per tile, the merged coverage of the kept strokes, of what the composition carries of
    // them, and a target to merge through; laid when more than one is kept.
    std::vector<RenderTarget> mergedDrawn, mergedCarried, mergeScratch;
    // Per tile, where the merged targets may hold anything.
    std::vector<GpuExec::Rect> mergedHeld;

    // Parts per canvas (Canvas3d::RehearsalParts), kept here so the header needs no canvas.
    static constexpr size_t Canvas3dParts = 7;
    // Runs rehearseWhenIdle after `ms`, unless a retry comes sooner.
    void rehearseLater(uint64_t ms);
    // Once the worker's part is done, the rehearsal's end; until then a retry.
    void endRehearsalWhenDone();

    // A document opened: its canvases have not rehearsed a stroke yet.
    bool rehearsalDue = false;
    // The next part, whether the start was logged, and the worker's part while it runs.
    size_t                           rehearsalStep    = 0;
    bool                             rehearsalStarted = false;
    std::shared_ptr<BaseWorker::Job> rehearsalJob;
    // When input last came, on the loop's clock.
    uint64_t       lastInputMs = 0;
    Tempest::Timer rehearsalRetry;
};

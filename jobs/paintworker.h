#pragma once

#include "app/foundation/itemcontent.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/texturechannel.h"
#include "compiler/materialexec.h"
#include "compiler/stackaboveplan.h"
#include "gpu/channelset.h"
#include "gpu/gpucontext.h"
#include "gpu/gpuexec.h"
#include "gpu/previewset.h"
#include "gpu/rendertarget.h"
#include "jobs/baseworker.h"
#include "jobs/compositecache.h"
#include "jobs/keptcompositions.h"
#include "paint/effectaddress.h"
#include "platform/core/signal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Paint {
class Layer;
class PaintMesh;
class MeshMaps;
class PaintMaterialEffect;
class PaintMaskEffect;
}
struct BrushSettings;

// The worker that turns paint-mesh documents into GPU textures: it composes layer stacks into
// the channel targets of every texture set and UV tile. Every program runs on its own
// MaterialExec, every pass of its own on its GpuExec, both used by its thread only.
class PaintWorker : public BaseWorker {
  public:
    // What the stroke textures' drawings changed since the compose of the same stroke posted
    // before: the stroke's number (0 when unknown), the count of drawings then and now, and per
    // UV tile the rectangle of texels they touched (empty for an untouched tile). The first
    // compose of a stroke (from 0) names what its drawings touched since the stroke textures
    // were cleared: it continues the document's own composition when that is kept.
    struct StrokeProgress {
        uint64_t                   stroke = 0;
        uint64_t                   from   = 0;
        uint64_t                   to     = 0;
        std::vector<GpuExec::Rect> changed;
    };

    // The painted effect's targets with the stroke in progress blended in: a material stroke
    // fills channels 0, 2, 3 and 5 of one row per tile, a mask stroke one target per tile.
    struct StrokeOverride {
        StrokeOverride();
        ChannelSet channels;
        // In place of `channels`: the blend kept between the steps of one stroke.
        std::shared_ptr<const ChannelSet> keptChannels;
        std::vector<RenderTarget>         mask;
        StrokeProgress                    progress;
        bool                              isEmpty() const;
        const ChannelSet&                 materialChannels() const { return keptChannels ? *keptChannels : channels; }
    };

    class ComposeJob : public BaseWorker::Job {
      public:
        // `current`, for a job without a stroke: the effect the editor has current, whose layer's
        // composite below is kept for the next stroke (a job with a stroke keeps the one below its
        // address).
        // `delivers` false: a job that only prepares the next stroke (PaintWorker::prepareStroke)
        // keeps its composition for it and delivers nothing.
        ComposeJob(std::shared_ptr<ItemStorage> item, StrokeOverride&& stroke, const Paint::EffectAddress& address,
                   bool incremental, const Paint::EffectAddress& current = {}, bool delivers = true);
        void run(Result& result) override;
        // The layer thumbnails of the last successful run (PreviewSet's type number); none
        // when the run left them as they were (see PaintWorker::leftThumbnails).
        void* outputFor(int32_t contentTypeId) override;
        // Queued incremental jobs and jobs with a stroke are never merged.
        bool isSameTarget(const Job& other) const override;

      private:
        // Drops the pool's targets unused since the last job, except between a stroke's steps.
        static void ageTargetPool(bool incremental, const StrokeProgress& progress);

        std::shared_ptr<ItemStorage> item;
        StrokeOverride               stroke;
        Paint::EffectAddress         address;
        bool                         incremental = false;
        Paint::EffectAddress         current;
        bool                         delivers = true;
        PreviewSet                   thumbnails;
        bool                         thumbnailsLeft = false;
    };

    // Evaluates a node graph on the preview mesh for the node editor: the seven channels at the
    // graph's export size and the previews of its nodes, which stay in the job.
    class MaterialJob : public BaseWorker::Job {
      public:
        MaterialJob(std::shared_ptr<ItemStorage> item, const void* nodeKey);
        void run(Result& result) override;
        // The channels (ChannelSet's type number) or the node previews (PreviewSet's).
        void* outputFor(int32_t contentTypeId) override;
        // Same item and node key.
        bool isSameTarget(const Job& other) const override;

      private:
        std::shared_ptr<ItemStorage> item;
        const void*                  nodeKey = nullptr;
        ChannelSet                   channels;
        PreviewSet                   previews;
    };

    // Composes a paint mesh or node material for export (jobs/exportjob.h).
    class ExportJob;

    // The preview mesh node graphs are evaluated on, in the standard-library project.
    static constexpr const char* PreviewMeshPath = "meshes/shaderball.dmat";

    // What composeLayers answers.
    enum Status : int32_t { Done = 0, Failed = 1, NotReady = 2, WaitForBaker = 3 };
    static constexpr uint32_t ComposeDilation = 2;

    // The context must outlive the worker. bakes receives the mesh-map requests of programs.
    PaintWorker(const GpuContext& context, std::function<void()> resultReady, MaterialExec::BakeRequest bakes);
    ~PaintWorker() override;

    static PaintWorker* instance();

    // Posting thread (the UI thread): queues a compose of the paint mesh and returns the job
    // (or the equal one already queued); null while the mesh is not loaded (its load is then
    // requested) or without a worker. strokes holds one texture per UV tile of the painted set
    // while a stroke is drawn; blending it in runs here, on `exec`, which belongs to this thread.
    // `progress`, when given, says what changed in the strokes since the last post of the
    // same stroke. With `prepareNext` (and no stroke), a composition for a painted material
    // also prepares the next stroke on it as prepareStroke does, so that none follows it.
    static std::shared_ptr<Job> postCompose(const ProjectItem& item, const Paint::EffectAddress& address,
                                            const BrushSettings& brush, const std::vector<RenderTarget>& strokes,
                                            bool incremental, GpuExec* exec, const StrokeProgress* progress = nullptr,
                                            bool prepareNext = false);
    // Any thread: queues an evaluation of the graph item for the node editor, whose chosen
    // node is nodeKey. postMaterial answers null unless the graph is loaded (UI thread);
    // postMaterialFor posts without a node in any case. Both answer null without a worker.
    static std::shared_ptr<Job> postMaterial(const ProjectItem& item, const void* nodeKey);
    static std::shared_ptr<Job> postMaterialFor(const ProjectItem& item);

    // UI thread: queues an ExportJob of the paint mesh or node graph and returns it; null
    // while the document is not loaded or without a worker (defined in jobs/exportjob.cpp).
    static std::shared_ptr<ExportJob> postExport(const ProjectItem& item);

    // Posting thread; these and the preparation between strokes below are in
    // jobs/paintworkerstroke.cpp.
    static StrokeOverride blendMaterialStroke(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                              const BrushSettings& brush, const std::vector<RenderTarget>& strokes);
    static StrokeOverride blendMaskStroke(GpuExec& exec, const Paint::PaintMaskEffect& effect,
                                          const BrushSettings& brush, const std::vector<RenderTarget>& strokes);
    // A step of a material stroke: the blend kept from the step before, brought up to date
    // within the rectangles the progress names; without one that step left, the whole blend,
    // kept for the next.
    static StrokeOverride blendMaterialStep(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                            const BrushSettings& brush, const std::vector<RenderTarget>& strokes,
                                            const StrokeProgress& progress);

    // Posting thread, between strokes: prepares what the next stroke on the effect at `address`
    // needs before its first step. Its blend: the effect's images under a stroke that has drawn
    // nothing yet, with the brush's tool and channels, which the first step of a stroke on that
    // effect with the same tool and channels takes while the document's revision holds (a colour
    // or opacity of its own changes nothing where the stroke has not been). And, unless done
    // since the last composition without a stroke, a job that composes the set with that blend
    // and keeps the result and a spare copy of it for the first steps, delivering nothing (the
    // job, or null when none was posted). Nothing for an effect that is not a painted material.
    static std::shared_ptr<Job> prepareStroke(GpuExec& exec, const ProjectItem& item,
                                              const Paint::EffectAddress& address, const BrushSettings& brush);

    // Posting thread, when a document opens: queues a job that makes the pipelines of a stroke's
    // first passes on this worker (PipelineLibrary::buildStrokePipelines), so that neither the
    // press on the window's thread nor the first step makes them. It delivers nothing; null
    // without a worker.
    static std::shared_ptr<Job> postStrokePipelines();

    // Posting thread, once the window is idle after a document opened: draws, into targets of a
    // few texels nobody sees, what the steps of a stroke on the effect at `address` draw beyond
    // the composition's own passes, in the states they draw it. The software device compiles a
    // program for each state (the formats of the images read among it) at its first draw, on
    // the GPU's one queue, where it would hold the step and the window's frames behind it. On
    // `exec`, queued: the stroke's blend with each of the effect's images and with the blank
    // ones standing for the images it lacks (a stroke texture of the exec's format). On this
    // worker, in a job that delivers nothing: the dilation and the widening of a region's
    // outputs into the set's grey and colour channels, reading a coverage of the set's depth.
    // The job, or null when none was posted (no worker, no painted effect there).
    static std::shared_ptr<Job> rehearseStroke(GpuExec& exec, const ProjectItem& item,
                                               const Paint::EffectAddress& address);
    // Worker thread: the worker's passes of rehearseStroke for a set of that format.
    void rehearseStrokeSteps(const PixelFormat& set);

    // Posting thread, once a stroke has ended: lets go of the blend kept between its steps (the
    // jobs that read it keep it until they are done). Drawing the stroke into the document then
    // takes those targets back instead of holding new ones beside them.
    static void releaseStrokeBlend();

    // Worker thread: composes the sets the address and incremental flag select into `sets`
    // (one entry per texture set). Every input is checked before any GPU work. A Status.
    int32_t composeLayers(Paint::PaintMesh& mesh, Paint::MeshMaps& maps, const std::shared_ptr<ItemStorage>& item,
                          std::vector<ChannelSet>& sets, PreviewSet* thumbnails, const StrokeOverride& stroke,
                          const Paint::EffectAddress& address, uint32_t dilation, bool incremental);

  private:
    // composeLayers within its batch.
    int32_t composeSets(Paint::PaintMesh& mesh, Paint::MeshMaps& maps, const std::shared_ptr<ItemStorage>& item,
                        std::vector<ChannelSet>& sets, PreviewSet* thumbnails, const StrokeOverride& stroke,
                        const Paint::EffectAddress& address, uint32_t dilation, bool incremental);

  public:
    // The top-level layer (0 the top) whose subtree holds the layer of that flat index;
    // layers.size() when none does.
    static size_t topLevelLayer(const std::vector<Paint::Layer>& layers, uint64_t flat);

    // Worker thread: runs the program on the preview mesh into `channels` (given `format`),
    // node previews into `previews` when not null. The first texture set with a UV tile is
    // used, else the last set; a mesh without sets fails. When `rendered` is not null it
    // receives runMaterial's picture of the outputs on the preview mesh, whatever the status.
    // A Status.
    int32_t composeNodeMaterial(const Designer::MaterialBytecode& program, ChannelSet& channels, PreviewSet* previews,
                                const PixelFormat& format, const void* nodeKey,
                                Tempest::Attachment* rendered = nullptr);

    // The texture set of the preview mesh a node graph runs on: the first with a UV tile, else
    // the last; -1 for a mesh without sets.
    static int64_t previewTextureSet(const Paint::PaintMesh& mesh);

    // Any thread, synchronous: the mesh drawn with `channels` as its material under the
    // default environment into a new RGBA8 picture of PreviewSize x PreviewSize. A function
    // shows its first output alone. Needs the process's Resources (std::logic_error without).
    Tempest::Attachment runMaterial(const ChannelSet& channels, const Paint::PaintMesh& mesh, bool function) const;
    static constexpr uint32_t PreviewSize = 64;

    // UI thread: the base delivery; emits changed when it delivered anything.
    int64_t deliverResults() override;

    // The device and programs the worker's passes run on; for the jobs that make their own.
    const GpuContext& gpuContext() const { return context; }

    // GPU passes the worker's own GpuExec and executor ran since construction (the executor's
    // per instruction are not counted); for checking that waiting jobs cost nothing.
    uint64_t composePasses() const { return passes.load(); }

    // Worker thread: the composites below the edited layers kept between compositions.
    const CompositeCache& composites() const { return belowEdited; }
    // The GPU passes composeLayers has recorded since construction.
    uint64_t recordedPasses() const { return exec.passes(); }
    // How many runs of the last composeLayers started from a kept composite.
    uint64_t resumedRuns() const { return resumed; }
    // How many runs of the last composeLayers stopped at the top of the edited layer and laid
    // the kept result of the layers above over it.
    uint64_t runsUnderKeptAbove() const { return underAbove; }
    // How many tiles the last composeLayers recomposed within the region a stroke changed.
    uint64_t regionRuns() const { return regions; }
    // Whether the last composeLayers left the layer thumbnails as the composition before it
    // made them: a step of a stroke recomposed within a region does not redraw them.
    bool leftThumbnails() const { return thumbnailsLeft; }
    // Worker thread: the compositions kept while a stroke is drawn.
    const KeptCompositions& strokeCompositions() const { return kept; }

    Tempest::Signal<void()> changed;

  private:
    // Per top-level layer, the registers of the stack's channels at its start.
    using LayerStacks = std::vector<std::array<Designer::ValueId, TextureChannel::Count>>;

    // One run of a layer-stack program, starting (when mayResume: incremental runs) from the
    // kept composite below `edited` (a top-level layer; without one, the layer of the kept
    // composite) when its fingerprint still matches, and keeping that composite otherwise.
    // When the blends above `edited` allow it (StackAbovePlan), the run stops at the top of
    // that layer and lays the kept result of the layers above over it, kept by the first such
    // run; a run with thumbnails does so only when it may leave them (a stroke's step).
    int32_t runKeepingBelow(const Designer::MaterialBytecode& program, const std::vector<uint64_t>& layerStarts,
                            const LayerStacks& layerStacks, size_t edited, const std::shared_ptr<ItemStorage>& item,
                            ChannelSet& out, const ExecTarget& target, bool mayResume, bool mayLeaveThumbnails);

    // The top-level layer whose composite below runKeepingBelow keeps (below `edited`; without
    // one, the layer of the kept composite), the instruction it starts at (0: nothing to keep),
    // the fingerprint of what lies before it, and the kept composite when it can be resumed.
    struct Below {
        size_t                 layer  = 0;
        uint64_t               pc     = 0;
        uint64_t               key    = 0;
        CompositeCache::Entry* usable = nullptr;
    };
    Below keptBelow(const Designer::MaterialBytecode& program, const std::vector<uint64_t>& layerStarts, size_t edited,
                    const std::shared_ptr<ItemStorage>& item, const PixelFormat& format, const ExecTarget& target);
    // A step of a stroke: recomposes the tile only within the region the stroke's drawings
    // changed, into the composition kept from the previous step, and copies that into `out`.
    // NotPossible when the kept composition, the checkpoint or the program do not allow it.
    static constexpr int32_t NotPossible = -1;
    int32_t composeRegion(const Designer::MaterialBytecode& program, const std::vector<uint64_t>& layerStarts,
                          size_t edited, const std::shared_ptr<ItemStorage>& item, ChannelSet& out,
                          const ExecTarget& target, const RenderTarget& coverage, const StrokeOverride& stroke,
                          uint32_t dilation);
    // The layers above `edited` (jobs/paintworkerabove.cpp): their plan and fingerprint when
    // the plan is possible; the run under their kept result (NotPossible without one, or
    // without the composite below); the runs over black and white that keep it.
    struct AboveEdited {
        bool           possible = false;
        uint64_t       pc       = 0;
        uint64_t       key      = 0;
        StackAbovePlan plan;
    };
    AboveEdited aboveEdited(const Designer::MaterialBytecode& program, const std::vector<uint64_t>& layerStarts,
                            const LayerStacks& layerStacks, size_t edited, const std::shared_ptr<ItemStorage>& item,
                            const PixelFormat& format) const;
    int32_t runUnderKeptAbove(const Designer::MaterialBytecode& program, const AboveEdited& above, const Below& below,
                              size_t edited, const std::shared_ptr<ItemStorage>& item, ChannelSet& out,
                              const ExecTarget& target);
    int32_t keepAbove(const Designer::MaterialBytecode& program, const AboveEdited& above, size_t edited,
                      const std::shared_ptr<ItemStorage>& item, const PixelFormat& format, const ExecTarget& target,
                      const RunCheckpoint& atTop);
    // The targets a step writes its region into: the kept ones when nothing else holds them,
    // else the spare ones brought up to date (or, when those are held too, a whole copy).
    ChannelTargets& writableComposition(KeptCompositions::Entry& e, const GpuExec::Rect& written, uint32_t w,
                                        uint32_t h);
    // The spare targets of a new size and shape (all of them behind), and brought up to date.
    void makeSpare(KeptCompositions::Entry& e, uint32_t w, uint32_t h);
    void catchUpSpare(KeptCompositions::Entry& e, uint32_t w, uint32_t h);
    // Before a whole composition of the tile during a stroke: lets go of what the tile kept.
    void releaseKeptComposition(const ExecTarget& target, const StrokeProgress& progress);
    // Dilates a region run's outputs into the tile's composition within `written`: those held
    // at the size of the region's rectangle (`windowed`) in its own coordinates, then placed.
    void dilateRegion(std::array<GpuValue, MaterialExec::ChannelCount>&   outputs,
                      const std::array<bool, MaterialExec::ChannelCount>& windowed, ChannelTargets& into,
                      const RenderTarget& coverage, const GpuExec::Clip& region, const GpuExec::Rect& written,
                      uint32_t dilation);
    // Records a measure of the red range of the row's displacement image (of set and tile),
    // unless known: the views draw a displacement that holds one value throughout without
    // tessellating. resolveMeasures reads them once the composition's batch has completed, into
    // the delivered rows and the kept compositions that share their images.
    void measureDisplacement(ChannelTargets& row, size_t set, size_t tile);
    void resolveMeasures(const std::shared_ptr<ItemStorage>& item, std::vector<ChannelSet>& sets);
    struct Measure {
        size_t                  set  = 0;
        size_t                  tile = 0;
        Tempest::StorageBuffer  recorded;
        std::optional<RedRange> before; // the range outside the rectangle measured
    };
    std::vector<Measure> measures;
    // Keeps the tile's composition for the next step of the stroke.
    KeptCompositions::Entry& keepComposition(const Designer::MaterialBytecode&   program,
                                             const std::shared_ptr<ItemStorage>& item, const ChannelSet& out,
                                             const ExecTarget& target, const StrokeProgress& progress);

    const GpuContext&     context;
    MaterialExec          exec;
    GpuExec               gpu;
    std::atomic<uint64_t> passes{0};
    CompositeCache        belowEdited;
    KeptCompositions      kept;
    // Posting thread: the blend of the stroke in progress, shared with the jobs that read it, or
    // the one prepared for the next stroke.
    struct KeptBlend {
        // The stroke of a blend prepared for the next one.
        static constexpr uint64_t   Prepared = ~uint64_t(0);
        uint64_t                    stroke   = 0;
        uint64_t                    drawing  = 0;
        const Paint::Effect*        effect   = nullptr;
        std::shared_ptr<ChannelSet> channels;
        // What a prepared blend was made from and with.
        std::weak_ptr<ItemStorage>                 item;
        int32_t                                    revision = 0;
        bool                                       eraser   = false;
        std::array<uint8_t, TextureChannel::Count> enables{};
        // A job composing the set with the prepared blend was posted since the last composition
        // without a stroke.
        bool composed = false;
        bool sameSource(const Paint::Effect& effect, const ProjectItem& item, const BrushSettings& brush) const;
    };
    KeptBlend keptBlend;
    // Posting thread: the last job that composed the set with a prepared blend.
    std::weak_ptr<Job> preparing;
    void               prepareBlend(GpuExec& exec, const Paint::PaintMesh& mesh, const ProjectItem& item,
                                    const Paint::EffectAddress& address, const BrushSettings& brush);
    // A stroke's first step: the prepared blend becomes the stroke's own when it still holds.
    void takePreparedBlend(const Paint::PaintMaterialEffect& effect, const ProjectItem& item,
                           const BrushSettings& brush, uint64_t stroke);
    // A stroke's blend of the effect's images: per tile, the stroke texture and its size (none:
    // the images are copied).
    struct BlendedStroke {
        const Tempest::Texture2d* texture = nullptr;
        uint32_t                  w = 0, h = 0;
        // False for a stroke that has drawn nothing yet (the transparent texel).
        bool covers = true;
    };
    static StrokeOverride blendMaterial(GpuExec& exec, const Paint::PaintMaterialEffect& effect,
                                        const BrushSettings&                        brush,
                                        const std::function<BlendedStroke(size_t)>& strokeOf);
    uint64_t              resumed        = 0;
    uint64_t              underAbove     = 0;
    uint64_t              regions        = 0;
    bool                  thumbnailsLeft = false;
};

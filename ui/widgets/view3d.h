#pragma once

#include "platform/gfx/attachment.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/descriptorset.h"
#include "platform/gfx/matrix4x4.h"
#include "platform/gfx/texture2d.h"
#include "platform/gfx/uniformbuffer.h"
#include "platform/gfx/zbuffer.h"
#include "platform/ui/widget.h"

#include <array>
#include <cstdint>
#include <vector>

// The base of the widgets that show GPU-rendered 3D content. A view renders into its own
// colour and depth targets at the widget's size, but never from its paint event: once per
// drawn frame the window calls renderDirtyViews, which renders every view marked dirty for
// that frame slot; the paint event only draws the colour target into the window's picture.
// So a view is redrawn on the GPU after invalidate(), not on every window repaint.
//
// Only a view the user sees renders: one hidden (itself or an ancestor, as the editors of the
// tabs behind are) keeps its dirty mark and renders once when it is shown again; showing it asks
// the window for a frame, so its invalidation asks for none.
// UI thread only.
class View3d : public Tempest::Widget {
  public:
    static constexpr size_t SlotCount = 2;

    // Throws the graphics error TooLargeUbo on a device whose uniform buffers cannot hold the
    // sky's matrix; the view is then not registered.
    View3d();
    // Never waits: frames in flight may still read the targets, which the device destroys once
    // they have completed.
    ~View3d() override;

    // Renders the view again in the next drawn frame, whichever its slot (once shown, for a hidden
    // view). The view has one colour target and each render draws it whole, so once one frame has
    // drawn it the other slot's frames show the same picture without drawing it again.
    void invalidate();
    // Draws round `round` of a rehearsal (rehearseFrame) in the next frame the view does not
    // render in, into targets of its own formats a few pixels in size that nobody sees. A
    // software device compiles a program for the formats and state of its first draw: a state
    // the view is about to draw in (a stroke laid over it) is compiled at a moment the caller
    // chooses instead of in the frame that first shows it. Asks for a frame, once shown.
    void rehearse(uint8_t round);
    // The round asked for is not drawn (input came first); the caller asks again later.
    void withdrawRehearsal() { rehearsalDue = false; }
    bool isRehearsalDue() const { return rehearsalDue; }
    // A bit per round drawn so far (bit r: round r).
    uint32_t roundsRehearsed() const { return rehearsedRounds; }
    // Stores the background and re-renders, even when it is unchanged.
    void                        setClearColor(const std::array<float, 4>& rgba);
    const std::array<float, 4>& clearColor() const { return clear; }

    // Called by the window once per drawn frame, after the slot's fence and before its own
    // framebuffer: renders every registered view that has targets, is shown and is dirty for the
    // slot.
    static void renderDirtyViews(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot);
    // True when a shown view was invalidated since the last renderDirtyViews.
    static bool anyDirty();
    // How many times renderDirtyViews rendered each live view, in construction order (hidden
    // ones included): what the end-to-end checks read to see which views draw.
    struct RenderCount {
        const View3d* view;
        bool          shown;
        uint64_t      renders;
    };
    static std::vector<RenderCount> renderCounts();
    // Called by the window once it knows that the frame it last drew with `slot` completed,
    // `gpuMs` milliseconds after its submission: the views that frame rendered take it as a
    // sample of their frame cost.
    static void frameCompleted(uint32_t slot, uint64_t gpuMs);

    // What the frames that rendered this view took from submission to completion: the least of
    // the last CostSamples, so that one frame queued behind other work does not count for long;
    // 0 while none is known.
    static constexpr size_t CostSamples = 4;
    uint64_t                frameCost() const;

    bool isDirty(uint32_t slot) const { return slots.at(slot).dirty != 0; }
    // Shown with every ancestor: what the user can see of it.
    bool                       isShown() const { return isVisibleInTree(); }
    uint64_t                   renderCount() const { return rendered; }
    const Tempest::Attachment& colorTarget() const { return color; }
    const Tempest::ZBuffer&    depthTarget() const { return depth; }

  protected:
    // Records the view's drawing into the framebuffer renderDirtyViews has bound.
    virtual void render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot);
    // Records round `round` of a rehearsal (see rehearse) into the framebuffer renderDirtyViews
    // has bound: the view's own targets are not. Draws nothing by default.
    virtual void rehearseFrame(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot, uint8_t round);
    // Re-creates the targets at the widget's size; overrides call the base first.
    virtual void resizeAttachments();

    // Draws the environment behind the scene seen through viewProjection.
    void drawSky(Tempest::Encoder<Tempest::CommandBuffer>& enc, Tempest::Matrix4x4 viewProjection,
                 const Tempest::Texture2d& environment, uint32_t slot);

    void paintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;

    Tempest::Attachment& colorAttachment() { return color; }
    Tempest::ZBuffer&    depthAttachment() { return depth; }

  private:
    struct Slot {
        Tempest::UniformBuffer<Tempest::Matrix4x4> sky;
        Tempest::DescriptorSet                     skySet;
        uint8_t                                    dirty = 0;
    };

    // Draws the round of a rehearsal due in this frame into the rehearsal's targets.
    void renderRehearsal(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot);

    Tempest::Attachment         color;
    Tempest::ZBuffer            depth;
    Tempest::Attachment         rehearsalColor;
    Tempest::ZBuffer            rehearsalDepth;
    bool                        rehearsalDue    = false;
    uint8_t                     rehearsalRound  = 0;
    uint32_t                    rehearsedRounds = 0;
    std::array<float, 4>        clear           = {0.7f, 0.7f, 0.7f, 0.7f};
    std::array<Slot, SlotCount> slots;
    // Whether the last frame drawn with each slot rendered the view: its completion is a sample.
    std::array<bool, SlotCount>       awaitingCost{};
    std::array<uint64_t, CostSamples> costs{};
    size_t                            costCount = 0;
    uint64_t                          rendered  = 0;
};

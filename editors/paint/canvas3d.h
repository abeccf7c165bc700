#pragma once

#include "app/foundation/projectitem.h"
#include "editors/paint/meshpicker.h"
#include "editors/paint/strokepreview.h"
#include "editors/paint/strokerecorder.h"
#include "gpu/rendertarget.h"
#include "paint/brushexec.h"
#include "paint/brushsettings.h"
#include "paint/scene3d.h"
#include "platform/core/signal.h"
#include "platform/core/timer.h"
#include "platform/gfx/texture2d.h"
#include "platform/ui/widget.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/meshview.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace Paint {
class PaintMesh;
}

// The widget the artist paints on: a paint mesh in 3D or its UV layout, on which presses and
// drags record strokes and the fill tool picks islands. It never changes the document: the
// live stroke is drawn into the stroke targets the editor lends (one per UV tile of the
// texture set), and finished strokes, fills and dropped node materials are reported through
// its signals for the editor to turn into commands. UI thread only.
class Canvas3d : public Tempest::Widget, public DropReciver {
  public:
    class View;

    Canvas3d();
    ~Canvas3d() override;

    Tempest::Signal<void()>                     onStrokeStarted;
    Tempest::Signal<void(const Paint::Stroke&)> onStrokeFinished;
    Tempest::Signal<void()>                     onStrokeProgress;
    Tempest::Signal<void(const Paint::Stroke&)> onFillFinished;
    // The pointer came over the canvas (true) or left it (false).
    Tempest::Signal<void(bool)> onPointerOver;
    // Any input of the pointer or the keys, and a new size: whatever may ask for a frame soon.
    Tempest::Signal<void()> onInput;
    // The node material, the texture set it was dropped on, and a position (always 0).
    Tempest::Signal<void(const ProjectItem&, uint64_t, uint64_t)> onMaterialDropped;

    // The texture of an image-list id: the brush tip. Must be installed before the first
    // stroke point; calling it empty throws std::bad_function_call.
    std::function<Tempest::Texture2d(uint32_t)> imageTexture;

    // Ignores a record equal to the current one, so that a broadcast of the brush cannot loop.
    void                 setBrush(const BrushSettings& b);
    const BrushSettings& brush() const { return brushSettings; }
    void                 setMesh(Paint::PaintMesh* mesh);
    void                 setTextureSet(uint64_t set);
    uint64_t             textureSet() const { return currentSet; }
    // Only this texture set is drawn and picked; MeshPicker::AllSets for every one.
    void    setSoloSet(uint64_t set);
    void    setViewMode(uint8_t mode);
    uint8_t viewMode() const;
    // 0 to 6 one channel, 7 the whole material.
    void setViewChannel(uint8_t channel);
    // The selected effect takes strokes: only then is the brush cursor shown.
    void setPaintable(bool p);
    bool isPaintable() const { return paintable; }
    // The editor's targets, one per UV tile of the texture set in its tile order; tiles past
    // the end of the span are not drawn. Without targets strokes record no points.
    // What the canvas draws into a tile's target is added to its rectangle in `changed`;
    // `inked` holds per tile what was drawn since the target was last cleared (see
    // BrushStrokeTargets), shared by every canvas drawing into the same targets.
    void                    setStrokeTargets(std::span<RenderTarget> targets, std::span<GpuExec::Rect> changed = {},
                                             std::span<GpuExec::Rect> inked = {});
    std::span<RenderTarget> strokeTargets() const { return targets; }
    void                    setComposition(const Scene3d::TextureSets* sets);
    void                    setEnvironment(const ProjectItem& item);
    void                    invalidateView();
    // While a stroke is drawn on another canvas: the redraws asked through setComposition,
    // invalidateView, the pointer and deliveries (the live stroke, a new composition) wait
    // until no request has come for HeldCostFactor times this canvas's own frame cost
    // (View3d::frameCost), that is until the stroke rests, and the one still due comes when
    // the hold ends. A canvas whose interval is under FrameBudget is not held at all: on a GPU
    // where the mesh costs milliseconds it shows the stroke every frame. On a software device
    // the GPU's one queue draws a frame of this canvas before the next frame of the canvas
    // painted on: a move that came meanwhile waited for both. Drawn at a pace while the stroke
    // moved, such frames were the slowest moves of a stroke, the press's first one among them.
    // The hold's end is such a rest too: the redraw due comes one interval later, and a press
    // that follows soon (the next stroke) does not find this canvas's frame ahead of it.
    static constexpr uint64_t HeldCostFactor = 8;
    static constexpr uint64_t FrameBudget    = 16;
    void                      holdRedraws(bool hold);
    // Held, or resting after the hold's end with a redraw still due.
    bool redrawsHeld() const { return held || resting; }
    // The editor's live stroke, drawn over the composition while it is shown (null: none).
    void setStrokePreview(StrokePreview* preview);
    // A stroke is in progress: compose requests carry the stroke targets meanwhile.
    bool isStrokeActive() const;

    // What the first moves of a stroke with the current brush draw, in parts of one state each:
    // a dab into a target of the stroke targets' format, the brush laid over a painted image, the
    // eraser over one, the brush over a mask; and the view with the live stroke laid over the
    // composition over a stroke kept before it (read from images of the targets' format) as a
    // press made before that one's composition arrived shows them, as the first move shows it,
    // and as later ones do once a composition carries part of it. The software device compiles a
    // program at its first draw in a state; rehearsed while the window is idle, none is compiled
    // at the press.
    enum RehearsalPart : uint8_t {
      RehearseDab,
      RehearseImage,
      RehearseEraser,
      RehearseMask,
      RehearseViewOverKept,
      RehearseViewUncarried,
      RehearseViewCarried,
      RehearsalParts
    };
    // Draws one part where nobody sees it, queued without a wait; a view's part in the view's
    // next frame (View3d::rehearse). Nothing (false) without a mesh, stroke targets or a shown
    // composition.
    bool rehearseStroke(RehearsalPart part);

    // Records a picked point and draws its dabs into the targets; see StrokeRecorder.
    void addStrokePoint(const MeshPicker::Hit& hit, bool uvSpace, bool replace, bool force);
    // Reports the stroke (also one without points, and without points one whose dabs inked no
    // texel of the set), then forgets its points; the targets keep the stroke, which the live
    // stroke shows until its composition is delivered.
    void endStroke();

    // The texture set of the last part of the mesh outside the canvas's set that the stroke or
    // fill since the press met; none when it met only the canvas's set (or painted the UV layout).
    std::optional<uint64_t> otherSetUnderStroke() const { return otherSet; }

    // The pass runner of the live stroke, on the UI thread.
    BrushExec&           brushExec() { return exec; }
    View&                canvasView() { return *view; }
    const Paint::Stroke& stroke() const { return recorder.stroke(); }

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    friend class View;
    const Mesh* paintedMesh() const;
    // A redraw asked by the editor, a delivery or the pointer: at once, or when the hold lets it.
    void redrawView();
    void redrawHeld();
    void noteSetOf(const MeshPicker::Hit& hit);

    uint64_t                 currentSet = uint64_t(-1);
    std::optional<uint64_t>  otherSet;
    bool                     paintable = false;
    BrushSettings            brushSettings;
    BrushExec                exec;
    std::span<RenderTarget>  targets;
    std::span<GpuExec::Rect> changedTexels;
    std::span<GpuExec::Rect> inkedTexels;
    StrokePreview*           preview = nullptr;
    StrokeRecorder           recorder;
    View*                    view = nullptr;
    // Redraws held back while another canvas paints (holdRedraws).
    bool                        held      = false;
    bool                        resting   = false;
    bool                        redrawDue = false;
    const Scene3d::TextureSets* shownSets = nullptr;
    Tempest::Timer              heldTimer;
};

// The canvas's only child, always covering it: the mesh view that turns pointer and key
// input into strokes and draws the brush cursor and the UV overlays.
class Canvas3d::View : public MeshView {
  public:
    explicit View(Canvas3d& owner);

    void                   setPaintMesh(Paint::PaintMesh* m);
    Paint::PaintMesh*      paintMesh() const { return mesh; }
    MeshPicker&            picker() { return meshPicker; }
    bool                   isPainting() const { return painting; }
    bool                   isPressed() const { return pressed; }
    bool                   isModifierHeld() const { return modifierHeld; }
    std::array<int32_t, 2> cursorPosition() const { return cursor; }

    // What lies under a widget pixel. In UV mode every point hits (chunk 0, triangle 0) at its
    // UV position; with `fillQuery` the triangle under that UV point is looked up instead.
    MeshPicker::Hit pick(Tempest::Point p, bool fillQuery);
    // The UV position (v in image-row direction) under a pixel of a widget of `size` whose
    // layout is drawn with `model`, as an always-hitting answer.
    static MeshPicker::Hit uvHit(const Tempest::Matrix4x4& model, Tempest::Size size, Tempest::Point p);

    // The camera's axes as the model sees them.
    FrameAxes viewAxes() const;
    // The fill tool at the cursor.
    void fillAtCursor();

  protected:
    void onCameraChanged() override;
    void resultsDelivered() override;
    void render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) override;
    // Round 1 lays the stroke targets over the composition with nothing carried, round 0 with a
    // carried part (the targets themselves, of the same format).
    void rehearseFrame(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot, uint8_t round) override;
    void paintEvent(Tempest::PaintEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;
    void mouseEnterEvent(Tempest::MouseEvent& e) override;
    void mouseLeaveEvent(Tempest::MouseEvent& e) override;
    void keyDownEvent(Tempest::KeyEvent& e) override;
    void keyUpEvent(Tempest::KeyEvent& e) override;

  private:
    // a: the paint button is down; b: the line modifier is held.
    void setStrokeState(bool a, bool b);
    void strokeAtCursor(bool force);
    void applyRenderingSettings();

    Canvas3d&              canvas;
    std::array<int32_t, 2> cursor       = {0, 0};
    bool                   hover        = false;
    bool                   modifierHeld = false;
    bool                   pressed      = false;
    bool                   painting     = false;
    Paint::PaintMesh*      mesh         = nullptr;
    MeshPicker             meshPicker;
    // Last, so that it ends before the rest of the view goes.
    Tempest::ScopedConnection renderingConnection;
};

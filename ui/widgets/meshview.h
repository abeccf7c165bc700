#pragma once

#include "app/foundation/itemregistry.h"
#include "app/foundation/projectitem.h"
#include "paint/brushsettings.h"
#include "paint/scene3d.h"
#include "platform/core/signal.h"
#include "ui/widgets/view3d.h"

#include <array>
#include <cstdint>

class Mesh;

// The 3D view of a mesh lit by an HDR environment: an orbit, pan and zoom camera over an
// optional sky (sharp or blurred), or the mesh's flat UV layout. Draws the composed channels of
// the texture sets: one channel or the whole material, every set or one alone. The mesh and
// the channel sets belong to the caller and must outlive their display. Re-renders whenever
// the workspace delivers results. UI thread only.
class MeshView : public View3d {
  public:
    enum ViewMode : uint8_t { Mode3d = 0, ModeUv = 1 };
    enum DragMode : uint8_t { NoDrag = 0, Orbit = 1, Pan = 2 };

    MeshView();

    // Shows the mesh and fits the camera to its bounds.
    void setMesh(const Mesh* mesh);
    // Shows no mesh; the caller may release the mesh at once (never waits for the GPU).
    void clearMesh();
    void setTextureSets(const Scene3d::TextureSets* sets);
    // The stroke laid over the texture sets as they are drawn (see Scene3d::setStroke); null
    // for none.
    void setStroke(const Scene3d::Stroke* stroke);
    // The stroke before it, laid under it (see Scene3d::setStrokeBefore); null for none.
    void setStrokeBefore(const Scene3d::Stroke* stroke);
    void setEnvironment(const ProjectItem& item);
    void setShowSky(bool show);
    void setBlurSky(bool blur);
    // 0 to 6 shows that channel alone, 7 the whole material.
    void setChannel(uint8_t channel);
    // -1 (or any index past the chunks) draws every texture set.
    void setSoloSet(int64_t set);
    void setViewMode(uint8_t mode);
    // Plane positions from -1 to 1 across the mesh bounds; the caller invalidates.
    void setSymmetry(Symmetry s);

    Tempest::Matrix4x4 viewProjection() const { return scene.viewProjection(); }
    // The model matrix of the current view mode.
    Tempest::Matrix4x4 modelMatrix() const { return mode == ModeUv ? uvModelMatrix() : modelMatrix3d(); }
    Tempest::Matrix4x4 modelMatrix3d() const;
    Tempest::Matrix4x4 uvModelMatrix() const;

    const Scene3d&              sceneState() const { return scene; }
    float                       zoom() const { return viewZoom; }
    int32_t                     modelAngle() const { return angle; }
    const std::array<float, 3>& panOffset() const { return pan; }
    uint8_t                     viewMode() const { return mode; }
    uint8_t                     viewChannel() const { return channel; }
    int64_t                     soloSetIndex() const { return soloSet; }
    bool                        showsSky() const { return showSky; }
    bool                        blursSky() const { return blurSky; }
    // The environment item drawn around the mesh; the null item for the default one.
    const ProjectItem& environment() const { return environmentItem; }

  protected:
    // Called after every change of the camera or the viewport.
    virtual void onCameraChanged();
    // The workspace delivered results, which the view may show: it redraws.
    virtual void resultsDelivered();

    void render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) override;
    void resizeEvent(Tempest::SizeEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;

    void prepareScene(uint32_t slot);
    void drawMesh(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot);
    // The mesh as render() draws it, with `laid` laid over it (and `laidBefore` under it) in
    // place of the view's own strokes, into the framebuffer bound; no sky. For a rehearsal
    // (View3d::rehearse).
    void drawMeshWithStroke(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot, const Scene3d::Stroke* laid,
                            const Scene3d::Stroke* laidBefore = nullptr);
    std::array<float, 3> unproject(int px, int py) const;

    Scene3d scene;

  private:
    void drawBlurredSky(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot);
    // The blur's two targets at the colour target's size, made when a blurred sky is first drawn
    // at that size: a view in the UV layout or with a sharp sky never allocates them.
    void fitBlurTargets();

    ProjectItem                           environmentItem;
    const Mesh*                           mesh         = nullptr;
    const Scene3d::TextureSets*           textureSets  = nullptr;
    const Scene3d::Stroke*                stroke       = nullptr;
    const Scene3d::Stroke*                strokeBefore = nullptr;
    bool                                  showSky      = true;
    bool                                  blurSky      = true;
    std::array<Tempest::Attachment, 2>    blurTargets;
    std::array<Tempest::DescriptorSet, 2> blurSets;
    uint8_t                               drag = NoDrag;
    Tempest::Matrix4x4                    panStart;
    std::array<float, 3>                  panStartOffset = {0, 0, 0};
    std::array<int, 2>                    pressPos       = {0, 0};
    std::array<int, 2>                    lastPos        = {0, 0};
    uint8_t                               mode           = Mode3d;
    uint8_t                               channel        = Scene3d::AllChannels;
    int64_t                               soloSet        = -1;
    int32_t                               angle          = 0;
    std::array<float, 3>                  pan            = {0, 0, 0};
    std::array<float, 3>                  centre         = {0, 0, 0};
    float                                 viewZoom       = 1.4f;
    // Last, so that it ends before the rest of the view goes.
    Tempest::ScopedConnection deliveredConnection;
};

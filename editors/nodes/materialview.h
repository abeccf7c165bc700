#pragma once

#include "app/foundation/projectitem.h"
#include "paint/scene3d.h"
#include "platform/core/signal.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/view3d.h"

#include <array>
#include <cstdint>

class ChannelSet;

// A rendered material: the channels of a ChannelSet drawn on one of the standard library's
// preview meshes, or its first channel drawn flat. The user orbits with a drag, turns the model
// with a Shift-drag, zooms with the wheel, and drops an HDR environment on it. The channel set
// belongs to the caller and must outlive its display. UI thread only.
class MaterialView : public View3d, public DropReciver {
  public:
    enum Shape : uint8_t { Image2d = 0, Sphere = 1, Cube = 2, Plane = 3, Cylinder = 4, ShaderBall = 5 };
    enum DrawingMode : uint8_t { Material = 0, SingleTexture = 1 };

    MaterialView();
    ~MaterialView() override;

    void setMaterial(const ChannelSet* material);
    // Image2d also faces the camera straight on.
    void setPreviewShape(uint8_t shape);
    void setDrawingMode(uint8_t mode);
    void resetTransform();

    const ChannelSet*    material() const { return shown; }
    uint8_t              previewShape() const { return shape; }
    uint8_t              drawingMode() const { return mode; }
    float                zoom() const { return userZoom; }
    float                shapeScale() const { return scale; }
    int32_t              modelAngle() const { return angle; }
    std::array<float, 2> pan() const { return offset; }
    const Scene3d&       sceneState() const { return scene; }
    const ProjectItem&   environment() const { return environmentItem; }
    // The standard-library mesh of a shape; the null item for Image2d or a missing file.
    const ProjectItem& previewMesh(uint8_t shape) const;

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

  protected:
    void render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) override;
    void paintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseDragEvent(Tempest::MouseEvent& e) override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;

    // A right press released without a drag in between.
    virtual void contextMenu(Tempest::MouseEvent& e);

  private:
    void changed();

    ProjectItem planeMesh, shaderBallMesh, boxMesh, sphereMesh, cylinderMesh;
    ProjectItem environmentItem;
    Scene3d     scene;

    const ChannelSet*    shown = nullptr;
    std::array<int, 2>   lastPos{0, 0};
    int32_t              angle = 0;
    std::array<float, 2> offset{0, 0};
    float                userZoom    = 1.f;
    float                scale       = 1.f;
    bool                 menuPending = false;
    uint8_t              mode        = Material;
    uint8_t              shape       = Sphere;

    // Last, so that it ends before the rest of the view goes.
    Tempest::ScopedConnection deliveredConnection;
};

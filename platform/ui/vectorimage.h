#pragma once

#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/descriptorset.h"
#include "platform/gfx/renderpipeline.h"
#include "platform/gfx/texture2d.h"
#include "platform/gfx/vertexbuffer.h"
#include "platform/ui/brush.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/pen.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tempest {

class Device;

// What a painter drew, in the coordinates of the whole target: the list of commands that tests
// read, and the triangles, grouped into batches of one texture, blend mode and scissor, that a
// Mesh draws.
class VectorImage {
  public:
    // One corner of a triangle: position in target pixels, texture coordinate (u below 0: no
    // texture), and the colour that multiplies the texel.
    struct Vertex {
        float x, y;
        float u, v;
        float r, g, b, a;
    };

    enum class CommandKind : uint8_t { Rect, Line, Text };

    struct Command {
        CommandKind kind = CommandKind::Rect;
        Brush       brush;
        Pen         pen;
        // Where drawing may land: the widget's clip and the painter's scissor, in target pixels.
        Rect clip;
        // Rect: the corners top-left, top-right, bottom-right, bottom-left; Line: the first and
        // the last point; Text: the pen's start on the baseline. Target pixels.
        std::array<PointF, 4> points{};
        // Rect: the source corners in texels of the brush's texture or sprite.
        PointF      source0, source1;
        std::string text;
        Font        font;
        // The triangles of this command.
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
    };

    // A run of vertices drawn in one call.
    struct Batch {
        Texture2d texture; // for a texture brush
        Sprite    sprite;  // for a sprite or glyph: its page is bound
        bool      textured = false;
        ClampMode clamp    = ClampMode::ClampToEdge;
        BlendMode blend    = BlendMode::Alpha;
        Rect      scissor;
        uint32_t  first = 0;
        uint32_t  count = 0;
    };

    class Mesh;

    VectorImage() = default;
    VectorImage(int w, int h) : width(w), height(h) {}

    void setSize(int w, int h) {
      width  = w;
      height = h;
    }
    int w() const { return width; }
    int h() const { return height; }
    // Forgets every command, keeping the memory for the next frame.
    void clear();

    const std::vector<Command>& commands() const { return cmds; }
    const std::vector<Vertex>&  vertices() const { return verts; }
    const std::vector<Batch>&   batches() const { return runs; }

    // Recording, used by Painter: a command, then its quads (corners in drawing order
    // top-left, top-right, bottom-right, bottom-left), then the end of the command.
    Command& beginCommand(CommandKind kind);
    void     addQuad(const Command& c, const std::array<Vertex, 4>& quad, const Brush& source, BlendMode blend,
                     const Rect& scissor);
    void     endCommand();

  private:
    int                  width  = 0;
    int                  height = 0;
    std::vector<Command> cmds;
    std::vector<Vertex>  verts;
    std::vector<Batch>   runs;
};

// The GPU form of a vector image, one per frame slot: update() writes the vertices into upload
// memory, so the slot's previous frame must have finished (the frame loop waits for its fence);
// draw() draws into the bound colour target. It keeps the textures and descriptor sets of the
// frame until the next update.
class VectorImage::Mesh {
  public:
    explicit Mesh(Device& device);
    ~Mesh();
    Mesh(const Mesh&)            = delete;
    Mesh& operator=(const Mesh&) = delete;

    void update(const VectorImage& image);
    void draw(Encoder<CommandBuffer>& enc) const;

    size_t drawCallCount() const { return calls.size(); }

  private:
    struct Call {
        size_t    set;
        BlendMode blend;
        Rect      scissor;
        uint32_t  first;
        uint32_t  count;
    };

    Device*                    dev;
    RenderPipeline             opaque;
    RenderPipeline             alpha;
    Texture2d                  white;
    VertexBuffer<Vertex>       vbo;
    std::vector<DescriptorSet> sets;
    std::vector<Texture2d>     textures; // what the sets bind, kept for the frame
    std::vector<Call>          calls;
    int                        width  = 0;
    int                        height = 0;
};

}

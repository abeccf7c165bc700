#pragma once

#include "gpu/environment.h"
#include "gpu/gpucontext.h"
#include "gpu/interfacepictures.h"
#include "platform/gfx/abstractgraphicsapi.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/device.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/icon.h"
#include "platform/ui/sprite.h"
#include "platform/ui/textureatlas.h"

#include <array>
#include <span>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

// The process-wide holder of what the program draws with: the GPU context (device, pipeline
// library, fallback textures, attachment formats, the full-screen quad), the interface data
// (texture atlas, fonts, pictures, sprites, icons, brush alphas, theme palette), the sky quad,
// the default HDR environment and the BRDF lookup table. Built once at start-up on the UI thread and
// immutable afterwards, so worker threads read it freely; the environment and the BRDF table,
// which only the 3D views and material previews use, are made on their first use.
class Resources : public GpuContext {
  public:
    using Vertex = GpuContext::Vertex;

    // Relative to the working directory, which start-up makes the executable's folder.
    static constexpr const char* DefaultDataDir         = "data";
    static constexpr const char* DefaultEnvironmentPath = "data/hdri/urban_street_03_2k.hdr";
    static constexpr float       FontSize               = 18.f;
    static constexpr float       SmallFontSize          = 16.f;
    static constexpr uint32_t    BrdfLutSize            = 256;

    // Construction steps, in the order they complete (the last two on first use).
    enum class Step {
      PipelinesBuilt,  // pipeline library, fallbacks, attachment formats, quad
      Registered,      // instance() answers from here on
      InterfaceLoaded, // fonts, pictures, sprites, icons, brush alphas
      SkyQuadBuilt,
      ViewPipelinesBuilt,
      EnvironmentLoaded,
      BrdfLutDrawn,
    };

    struct Setup {
        // The folder of the interface data ("font/", "ic/", "alphas/" and the pictures).
        std::string dataDir         = DefaultDataDir;
        std::string environmentPath = DefaultEnvironmentPath;
        // Answers the format questions instead of the device.
        std::optional<Tempest::AbstractGraphicsApi::Props> capabilities;
        // Builds the mesh pipelines from the ".no_tess" programs even on a device that can
        // tessellate.
        bool noTessellation = false;
        // Called as each step completes.
        std::function<void(Step)> stepDone;
        // The pictures of `dataDir`, already being decoded (readInterfacePictures); read here
        // when null.
        std::shared_ptr<InterfacePictures> pictures;
    };

    // A data file that cannot be read, named in the message.
    class DataFileError : public std::runtime_error {
      public:
        DataFileError(const std::string& path, const std::string& reason);
        const std::string& path() const { return file; }

      private:
        std::string file;
    };

    // Missing or broken data files throw DataFileError (the environment file is only checked for
    // being a Radiance file here); a program missing from the embedded
    // table and device errors propagate as they are. Only one instance may exist at a time.
    explicit Resources(Tempest::Device& device);
    Resources(Tempest::Device& device, const Setup& setup);
    // Waits until the device is idle before anything is released.
    ~Resources();

    // Null until the pipeline library has been built, and again once the destructor has waited
    // for the device.
    static Resources* instance();

    // The full-screen quad: six vertices, the draw count of every full-screen pass.
    const Tempest::VertexBuffer<Vertex>& quadBuffer() const { return quad; }

    // Where each picture, sprite and icon comes from: its file below the data folder and the
    // member it is loaded into, in loading order.
    template <class T>
    struct DataFile {
        const char* file;
        T Resources::*member;
        // Textures only: false for a picture that is never drawn smaller than its own size.
        bool mipmapped = true;
    };
    static std::span<const DataFile<Tempest::Texture2d>> imageFiles();
    static std::span<const DataFile<Tempest::Sprite>>    spriteFiles();
    static std::span<const DataFile<Tempest::Texture2d>> brushAlphaFiles();
    static std::span<const DataFile<Tempest::Icon>>      iconFiles();
    // Starts decoding every picture above from the data folder on worker threads, so that the
    // start-up can create the device meanwhile; hand the result to the Setup.
    static std::shared_ptr<InterfacePictures> readInterfacePictures(const std::string& dataDir = DefaultDataDir);

    // Receives the sprites and icons; glyphs of the fonts are cached wherever they are drawn.
    Tempest::TextureAtlas atlas;
    // The interface font, and copies of it for the node graph and for panels, lists and dialogs.
    Tempest::Font font;
    Tempest::Font nodeFont;
    Tempest::Font smallFont;

    Tempest::Texture2d back, snapImage, node, socket, selection, rotation_ctrl, rotation_at, load_indicator;
    // Nine-patch sprites.
    Tempest::Sprite    toolbar, scroll, slider, text_edit;
    Tempest::Texture2d rect, rect_selected, grid, shadow, checkers, pin;

    Tempest::Icon close, close_save, folder, folder_open, folder_large, smaterial, mesh, file_large, file_project,
        tri_open, tri_open_small, tri_close, radio_on, radio_off, check_on, check_on2, check_off, visibility_on,
        visibility_off, add, add_paint, add_fill, add_group, remove,
        delete_, // "ic/delete.png": the stem is a keyword
        up, down, up_arrow, down_arrow, left_arrow, settings, more, viewport, brush, bake, smart_mask, brush_large,
        eraser, fill, symmetry, instagramm, twitter, discord, download, import, accept, logo;

    Tempest::Texture2d white;
    Tempest::Texture2d brushAlphaDefault;
    Tempest::Texture2d brushAlphaArrow;

    // The view pipelines. The mesh pipelines ("one_tex" and "ue4_dx" in 3D, "uv_view" and
    // "one_tex_uv" in the UV layout) share one descriptor layout, test depth with less-than,
    // write it, and draw patches of three vertices when they tessellate. "one_tex_flat" and
    // "ue4_dx_flat" draw the same pictures from the ".no_tess" programs, one triangle per mesh
    // triangle, for surfaces that nothing displaces: tessellation only serves displacement, and
    // on a software driver it costs many times the flat draw. The UV layout is never displaced,
    // so its two pipelines are always flat.
    Tempest::RenderPipeline one_tex, ue4_dx, uv_view, one_tex_uv;
    Tempest::RenderPipeline one_tex_flat, ue4_dx_flat;
    Tempest::RenderPipeline snap, sky, brush_priview, rt_view;
    // False when the device cannot tessellate (or the setup forbade it): "one_tex" and "ue4_dx"
    // then use the ".no_tess" vertex programs as well and do not displace the surface.
    bool tessellation = false;
    // Whether the pipeline is one of the mesh pipelines that tessellate on this device: their
    // descriptor sets are made from "ue4_dx", those of the flat ones from "ue4_dx_flat".
    bool tessellates(const Tempest::RenderPipeline& p) const {
      return tessellation && (&p == &one_tex || &p == &ue4_dx);
    }

    // The theme every widget draws with. Colours that are data (a layer's stored colour, the
    // gradients of the colour chooser) and neutral tints of pictures are not part of it.
    enum PaletteEntry : uint8_t {
      Panel      = 0,  // panels, the current tool tab
      Border     = 1,  // borders, editor tabs, the window around the editor area
      Dark       = 2,  // bars, fields, page and view backgrounds
      Group      = 3,  // grouped rows
      Accent     = 4,  // the current tab, selections, progress
      Accent2    = 5,  //
      Text       = 6,  // text, and lines drawn over views
      Shade      = 7,  // outlines, veils and empty pictures
      Raised     = 8,  // the raised tile of the asset shelf
      Popup      = 9,  // small popups
      NodeBody   = 10, // the body of a node in the graph
      NodeFrame  = 11, // frames that group nodes
      HotPin     = 12, // the pin a dragged wire would connect
      Failure    = 13, // a node that can never run
      RubberBand = 14, // the rubber band that selects nodes
      Unchecked  = 15, // a checkable button that is not checked
      TileFrame  = 16, // the frames of UV tiles
      AxisU      = 17, // the U axis of the UV view
      AxisV      = 18, // the V axis of the UV view
      PaletteCount
    };
    static constexpr std::array<Tempest::Color, PaletteCount> palette = {
        Tempest::Color(0.15f, 0.15f, 0.15f, 1.f), Tempest::Color(0.26f, 0.26f, 0.26f, 1.f),
        Tempest::Color(0.1f, 0.1f, 0.1f, 1.f),    Tempest::Color(0.25f, 0.25f, 0.25f, 1.f),
        Tempest::Color(0.9f, 0.35f, 0.07f, 1.f),  Tempest::Color(0.9f, 0.35f, 0.07f, 1.f),
        Tempest::Color(1.f, 1.f, 1.f, 1.f),       Tempest::Color(0.f, 0.f, 0.f, 1.f),
        Tempest::Color(0.27f, 0.27f, 0.27f, 1.f), Tempest::Color(0.298f, 0.298f, 0.298f, 1.f),
        Tempest::Color(0.08f, 0.08f, 0.08f, 1.f), Tempest::Color(0.f, 0.2f, 0.4f, 1.f),
        Tempest::Color(1.f, 0.9f, 0.f, 1.f),      Tempest::Color(0.8f, 0.05f, 0.05f, 1.f),
        Tempest::Color(0.95f, 0.3f, 0.f, 1.f),    Tempest::Color(0.1f, 0.1f, 0.15f, 0.5f),
        Tempest::Color(0.9f, 0.9f, 0.f, 0.5f),    Tempest::Color(1.f, 0.f, 0.f, 1.f),
        Tempest::Color(0.f, 1.f, 0.f, 1.f)};
    // A palette colour at another opacity: dimmed text, a veil over a view.
    static constexpr Tempest::Color themeColor(PaletteEntry e, float alpha) {
      Tempest::Color c = palette[e];
      c.a              = alpha;
      return c;
    }

    // The quad's positions with every other field zero: the 3D views' sky and overlays.
    Tempest::VertexBuffer<Vertex> skyQuad;

    // The default environment, loaded by the first caller (any thread; the others wait). Its
    // source and irradiance take tens of megabytes, which the pages before any 3D view do not
    // need. A file that cannot be decoded then is logged and a grey sky stands in.
    const Environment& environment() const;
    // Split-sum BRDF terms (scale, bias) per view-angle cosine (u) and roughness (v), in the
    // float format for three components; drawn by the first caller.
    const Tempest::Attachment& brdfLut() const;

    // A two-stage pipeline from "<name>.vert.sprv" and "<name>.frag.sprv".
    Tempest::RenderPipeline loadPipeline(const char* name, const Tempest::RenderState& state,
                                         Tempest::Topology topology) const;
    // With tessellation the four stages "<name>.vert/.tesc/.tese/.frag.sprv", drawing patches;
    // otherwise "<name>.no_tess.vert.sprv" and "<name>.frag.sprv".
    Tempest::RenderPipeline loadTessPipeline(const char* name, const Tempest::RenderState& state,
                                             Tempest::Topology topology) const;
    // "<name>.no_tess.vert.sprv" and "<name>.frag.sprv", whether the device tessellates or not.
    Tempest::RenderPipeline loadFlatPipeline(const char* name, const Tempest::RenderState& state,
                                             Tempest::Topology topology) const;

  private:
    void loadInterface(const std::string& dataDir, std::shared_ptr<InterfacePictures> pictures);
    void buildViewPipelines();

    std::string                 environmentPath;
    std::function<void(Step)>   stepDone;
    mutable std::once_flag      environmentMade, brdfMade;
    mutable Environment         environmentValue;
    mutable Tempest::Attachment brdfValue;
};

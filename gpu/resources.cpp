/*
 * Loads and owns what the interface and the 3D view draw with, and registers itself as the one
 * instance of the process. The constructor claims the registration, then loads pictures and fonts,
 * then builds the sky quad and the view pipelines. File tables pair each picture with the member
 * it fills; the reader and the loader walk them in the same order and match pictures by position.
 * The environment and the BRDF table are made on first request, once, by whichever thread asks
 * first. Teardown waits for the device to go idle before anything is destroyed.
 */
#include "gpu/resources.h"

#include "gpu/embeddedshaders.h"
#include "gpu/gpuexec.h"
#include "platform/core/log.h"
#include "platform/image/pixmap.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace {

// Claimed by compare-and-exchange, so of two instances built at the same time only one gets it.
std::atomic<Resources*> registered{nullptr};

// Two triangles that share the diagonal from (-1, -1) to (1, 1) and cover the square from -1 to 1
// on both axes. Only the first two position components are set; the rest of each vertex keeps its
// initial value.
Tempest::VertexBuffer<Resources::Vertex> makeSkyQuad(Tempest::Device& device) {
  const float       corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  Resources::Vertex v[6]          = {};
  for(size_t i = 0; i < 6; ++i) {
    v[i].position[0] = corners[i][0];
    v[i].position[1] = corners[i][1];
  }
  return device.vbo(v, 6);
}

// An empty directory leaves the file name relative to the working directory instead of turning it
// into a path from the root.
std::string under(const std::string& dir, const std::string& file) { return dir.empty() ? file : dir + "/" + file; }

// The environment's file is read on first use; that it is there and is a Radiance picture is
// checked at start-up, so that a broken installation still names the file at once.
void checkRadianceFile(const std::string& path) {
  // errno is read right after the failed open, before another call can change it, and becomes the
  // reason in the exception.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if(f == nullptr)
    throw Resources::DataFileError(path, std::error_code(errno, std::generic_category()).message());
  char       magic[2] = {};
  const auto n        = std::fread(magic, 1, 2, f);
  std::fclose(f);
  // A Radiance picture starts with "#?". A file shorter than two bytes fails here as well, because
  // n is then below 2.
  if(n != 2 || magic[0] != '#' || magic[1] != '?')
    throw Resources::DataFileError(path, "not a Radiance HDR picture");
}

// The four faces are passed to the font in a fixed order: regular, bold, italic, bold italic
// positions receive the light, bold, light italic and italic files.
Tempest::Font readFont(const std::string& dir) {
  const std::string faces[4] = {under(dir, "font/Roboto-Light.ttf"), under(dir, "font/Roboto-Bold.ttf"),
                                under(dir, "font/Roboto-LightItalic.ttf"), under(dir, "font/Roboto-Italic.ttf")};
  for(const auto& f : faces) {
    // The font names a broken file, but not which one is missing when it cannot be opened.
    try {
      // The probe is opened only to tie an error to its file name and is dropped at once; the real
      // font is built from all four paths afterwards.
      Tempest::Font probe(f);
    } catch(const std::exception& e) {
      throw Resources::DataFileError(f, e.what());
    }
  }
  Tempest::Font font(faces[0], faces[1], faces[2], faces[3]);
  font.setPixelSize(Resources::FontSize);
  return font;
}

Tempest::Font resized(const Tempest::Font& f, float px) {
  Tempest::Font copy = f;
  copy.setPixelSize(px);
  return copy;
}

}

// A row pairs a file with a pointer to the member it fills. Reading and loading both walk this
// table, so adding a picture takes a row and a member, and the order of the rows is free.
std::span<const Resources::DataFile<Tempest::Texture2d>> Resources::imageFiles() {
  static const DataFile<Tempest::Texture2d> files[] = {
      // Drawn at least at its own size (the window's background): its mipmaps would never be read.
      {"back.png", &Resources::back, false},
      {"snap.png", &Resources::snapImage},
      {"node.png", &Resources::node},
      {"socket.png", &Resources::socket},
      {"selection.png", &Resources::selection},
      {"rotation_ctrl.png", &Resources::rotation_ctrl},
      {"rotation_at.png", &Resources::rotation_at},
      {"load_indicator.png", &Resources::load_indicator},
      {"rect.png", &Resources::rect},
      {"rect_selected.png", &Resources::rect_selected},
      {"grid.png", &Resources::grid},
      {"shadow.png", &Resources::shadow},
      {"checkers.png", &Resources::checkers},
      {"pin.png", &Resources::pin},
  };
  return files;
}

std::span<const Resources::DataFile<Tempest::Texture2d>> Resources::brushAlphaFiles() {
  static const DataFile<Tempest::Texture2d> files[] = {
      {"alphas/default.png", &Resources::brushAlphaDefault},
      {"alphas/arrow.png", &Resources::brushAlphaArrow},
  };
  return files;
}

// These pictures go into the shared sprite atlas, as the icons do, and not into textures of their
// own.
std::span<const Resources::DataFile<Tempest::Sprite>> Resources::spriteFiles() {
  static const DataFile<Tempest::Sprite> files[] = {
      {"toolbar.png", &Resources::toolbar},
      {"scroll.png", &Resources::scroll},
      {"slider.png", &Resources::slider},
      {"text_edit.png", &Resources::text_edit},
  };
  return files;
}

std::span<const Resources::DataFile<Tempest::Icon>> Resources::iconFiles() {
  static const DataFile<Tempest::Icon> files[] = {
      {"ic/close.png", &Resources::close},
      {"ic/close_save.png", &Resources::close_save},
      {"ic/folder.png", &Resources::folder},
      {"ic/folder_open.png", &Resources::folder_open},
      {"ic/folder_large.png", &Resources::folder_large},
      {"ic/smaterial.png", &Resources::smaterial},
      {"ic/mesh.png", &Resources::mesh},
      {"ic/file_large.png", &Resources::file_large},
      {"ic/file_project.png", &Resources::file_project},
      {"ic/tri_open.png", &Resources::tri_open},
      {"ic/tri_open_small.png", &Resources::tri_open_small},
      {"ic/tri_close.png", &Resources::tri_close},
      {"ic/radio_on.png", &Resources::radio_on},
      {"ic/radio_off.png", &Resources::radio_off},
      {"ic/check_on.png", &Resources::check_on},
      {"ic/check_on2.png", &Resources::check_on2},
      {"ic/check_off.png", &Resources::check_off},
      {"ic/visibility_on.png", &Resources::visibility_on},
      {"ic/visibility_off.png", &Resources::visibility_off},
      {"ic/add.png", &Resources::add},
      {"ic/add_paint.png", &Resources::add_paint},
      {"ic/add_fill.png", &Resources::add_fill},
      {"ic/add_group.png", &Resources::add_group},
      {"ic/remove.png", &Resources::remove},
      {"ic/delete.png", &Resources::delete_},
      {"ic/up.png", &Resources::up},
      {"ic/down.png", &Resources::down},
      {"ic/up_arrow.png", &Resources::up_arrow},
      {"ic/down_arrow.png", &Resources::down_arrow},
      {"ic/left_arrow.png", &Resources::left_arrow},
      {"ic/settings.png", &Resources::settings},
      {"ic/more.png", &Resources::more},
      {"ic/viewport.png", &Resources::viewport},
      {"ic/brush.png", &Resources::brush},
      {"ic/bake.png", &Resources::bake},
      {"ic/smart_mask.png", &Resources::smart_mask},
      {"ic/brush_large.png", &Resources::brush_large},
      {"ic/eraser.png", &Resources::eraser},
      {"ic/fill.png", &Resources::fill},
      {"ic/symmetry.png", &Resources::symmetry},
      {"ic/instagramm.png", &Resources::instagramm},
      {"ic/twitter.png", &Resources::twitter},
      {"ic/discord.png", &Resources::discord},
      {"ic/download.png", &Resources::download},
      {"ic/import.png", &Resources::import},
      {"ic/accept.png", &Resources::accept},
      {"ic/logo.png", &Resources::logo},
  };
  return files;
}

// The reader is given the paths of all four tables at once. The caller may create it early and
// pass it to loadInterface(), which makes one itself when it gets null.
std::shared_ptr<InterfacePictures> Resources::readInterfacePictures(const std::string& dir) {
  // In the order loadInterface() takes them.
  std::vector<InterfacePictures::Source> sources;
  for(const auto& f : imageFiles())
    sources.push_back({under(dir, f.file), f.mipmapped, !f.mipmapped});
  for(const auto& f : spriteFiles())
    sources.push_back({under(dir, f.file)});
  for(const auto& f : iconFiles())
    sources.push_back({under(dir, f.file)});
  for(const auto& f : brushAlphaFiles())
    sources.push_back({under(dir, f.file), f.mipmapped});
  return std::make_shared<InterfacePictures>(std::move(sources));
}

void Resources::loadInterface(const std::string& dir, std::shared_ptr<InterfacePictures> reader) {
  // The pictures decode on other threads while this one reads the fonts.
  if(reader == nullptr)
    reader = readInterfacePictures(dir);
  // The font is read before the pictures are taken, so that this work overlaps with the decoding.
  // The two smaller fonts are copies with another pixel size.
  font      = readFont(dir);
  nodeFont  = resized(font, SmallFontSize);
  smallFont = resized(font, SmallFontSize);

  const std::vector<InterfacePictures::Picture> pictures = reader->take();
  // The pictures are now held by the local vector, so this reference to the reader can go.
  reader.reset();
  // One cursor runs through all pictures: images, sprites, icons, brush alphas. The loops below
  // must follow the order in readInterfacePictures(); a table moved in one place has to move in
  // the other, or members receive each other's pictures.
  auto next = pictures.begin();

  // Every texture in one upload: a submission and a wait each would cost more than the copies.
  const uint8_t                                opaqueWhite[4] = {255, 255, 255, 255};
  // Entry i of this list produces the texture for entry i of the member list, so each upload must
  // be pushed together with its member. The uploads hold plain pointers into the pictures, which
  // therefore have to outlive the upload call.
  std::vector<Tempest::Device::TextureUpload>  uploads;
  std::vector<Tempest::Texture2d Resources::*> members;
  auto                                         addTextures = [&](std::span<const DataFile<Tempest::Texture2d>> files) {
    for(const auto& f : files) {
      const InterfacePictures::Picture& p     = *next++;
      const bool                        chain = !p.mipChain.empty();
      // Packed texels take precedence and go up in their own format without mipmaps. Otherwise the
      // data is RGBA8, taken from the ready-made mip chain if there is one and from the picture
      // itself if not.
      if(!p.packed.texels.empty())
        uploads.push_back(
                                                    {p.packed.format, p.picture.w(), p.picture.h(), p.packed.texels.data(), false, false, p.packed.read});
      else
        uploads.push_back({Tempest::TextureFormat::RGBA8, p.picture.w(), p.picture.h(),
                           chain ? static_cast<const void*>(p.mipChain.data()) : p.picture.data(), f.mipmapped, chain});
      members.push_back(f.member);
    }
  };
  addTextures(imageFiles());
  // Sprites and icons take their pictures from the cursor here, between the two texture tables,
  // although they add nothing to the upload list.
  for(const auto& f : spriteFiles())
    this->*f.member = atlas.load((next++)->picture);
  for(const auto& f : iconFiles())
    this->*f.member = Tempest::Icon((next++)->picture, atlas);
  // A single white texel made from a local array rather than a file, so the cursor does not move.
  uploads.push_back({Tempest::TextureFormat::RGBA8, 1, 1, opaqueWhite, false});
  members.push_back(&Resources::white);
  addTextures(brushAlphaFiles());

  // The results come back in upload order, which lets the loop below hand each one to its member
  // by index.
  auto textures = device.textures(uploads);
  for(size_t i = 0; i < members.size(); ++i)
    this->*members[i] = std::move(textures[i]);
}

const Environment& Resources::environment() const {
  // The first caller loads while callers on other threads wait for it. The loading code must not
  // ask for environment() itself, or it would wait on its own call. An exception that leaves the
  // lambda keeps the flag unset, so the next call tries again.
  std::call_once(environmentMade, [this] {
    try {
      environmentValue = loadEnvironment(*this, environmentPath);
    } catch(const std::exception& e) {
      Tempest::Log::e("unable to load the environment \"", environmentPath, "\": ", e.what(), " - a grey sky is used");
      // The fallback is one texel of four floats, 0.5 for each colour and 1 for alpha, sent
      // through the same loading step as a real picture. Callers thus get an environment in both
      // cases.
      Tempest::Pixmap grey(1, 1, Tempest::Pixmap::Format::RGBA32F);
      auto*           px = static_cast<float*>(grey.data());
      px[0] = px[1] = px[2] = 0.5f;
      px[3]                 = 1.f;
      environmentValue      = loadEnvironment(*this, grey);
    }
    if(stepDone)
      stepDone(Step::EnvironmentLoaded);
  });
  return environmentValue;
}

const Tempest::Attachment& Resources::brdfLut() const {
  std::call_once(brdfMade, [this] {
    const auto          lutFormat = attachmentFormats.rows[AttachmentFormats::Float32][2];
    // Drawn into a local attachment and moved to the member only when complete. If drawing throws,
    // the member stays untouched and the next call starts over.
    Tempest::Attachment lut       = device.attachment(lutFormat, BrdfLutSize, BrdfLutSize, false);
    GpuExec(*this).renderBrdfLut(lut);
    brdfValue = std::move(lut);
    if(stepDone)
      stepDone(Step::BrdfLutDrawn);
  });
  return brdfValue;
}

// The path is also stored by itself, so that a handler can name the file without parsing the
// message.
Resources::DataFileError::DataFileError(const std::string& path, const std::string& reason)
  : std::runtime_error("unable to load \"" + path + "\": " + reason), file(path) {}

Resources::Resources(Tempest::Device& device) : Resources(device, Setup()) {}

Resources::Resources(Tempest::Device& device, const Setup& setup) : GpuContext(device), atlas(device) {
  auto done = [&](Step s) {
    if(setup.stepDone)
      setup.stepDone(s);
  };
  // The base class and the atlas are constructed before this body runs, so the first step is
  // already over here.
  done(Step::PipelinesBuilt);

  Resources* expected = nullptr;
  // This check stands outside the try block on purpose: a second instance that fails here must not
  // clear the registration of the first.
  if(!registered.compare_exchange_strong(expected, this))
    throw std::logic_error("resources already built");
  done(Step::Registered);

  try {
    if(setup.capabilities)
      attachmentFormats = AttachmentFormats::forDevice(*setup.capabilities);

    loadInterface(setup.dataDir, setup.pictures);
    done(Step::InterfaceLoaded);

    skyQuad = makeSkyQuad(device);
    done(Step::SkyQuadBuilt);

    // Has to be set before the view pipelines are built, because loadTessPipeline() reads it to
    // choose between the tessellated and the flat variant.
    tessellation = device.properties().tessellationShader && !setup.noTessellation;
    buildViewPipelines();
    done(Step::ViewPipelinesBuilt);

    // Loaded on first use; a missing or foreign file is still the installation's fault, told now.
    checkRadianceFile(setup.environmentPath);
    environmentPath = setup.environmentPath;
    // Kept for the two steps that finish later, in environment() and brdfLut(), on the thread that
    // first asks for them.
    stepDone        = setup.stepDone;
  } catch(...) {
    // The destructor does not run for an object whose constructor throws, so its two steps are
    // repeated here. The wait comes before the members are destroyed during unwinding.
    device.waitIdleForTeardown();
    registered = nullptr;
    throw;
  }
}

namespace {

// The blob's name is built from both parts: "sky" and "frag" give "sky.frag.sprv". Names of more
// than 63 characters would be cut off by the buffer and no longer match.
Tempest::Shader program(Tempest::Device& device, const char* name, const char* stage) {
  char file[64];
  std::snprintf(file, sizeof(file), "%s.%s.sprv", name, stage);
  const auto blob = EmbeddedShaders::get(file);
  return device.embeddedShader(blob.data, blob.size);
}

Tempest::RenderState viewState(Tempest::RenderState::ZTestMode z, bool writeDepth, bool cullBack,
                               bool alphaBlend = false) {
  Tempest::RenderState s;
  s.setZTestMode(z);
  s.setZWriteEnabled(writeDepth);
  s.setCullFaceMode(cullBack ? Tempest::RenderState::CullMode::Back : Tempest::RenderState::CullMode::NoCull);
  // Source alpha weights the new colour and its complement the old one: alpha 0.25 gives a quarter
  // of the new colour plus three quarters of what was there. Without blending, the state's default
  // factors stay.
  if(alphaBlend) {
    s.setBlendSource(Tempest::RenderState::BlendMode::SrcAlpha);
    s.setBlendDest(Tempest::RenderState::BlendMode::OneMinusSrcAlpha);
  }
  return s;
}

}

Tempest::RenderPipeline Resources::loadPipeline(const char* name, const Tempest::RenderState& state,
                                                Tempest::Topology topology) const {
  return device.pipeline(topology, state, program(device, name, "vert"), program(device, name, "frag"));
}

Tempest::RenderPipeline Resources::loadTessPipeline(const char* name, const Tempest::RenderState& state,
                                                    Tempest::Topology topology) const {
  // Without tessellation the flat variant stands in, so callers can use the pipeline without
  // asking what the device supports.
  if(!tessellation)
    return loadFlatPipeline(name, state, topology);
  return device.pipeline(topology, state, program(device, name, "vert"), program(device, name, "tesc"),
                         program(device, name, "tese"), program(device, name, "frag"));
}

Tempest::RenderPipeline Resources::loadFlatPipeline(const char* name, const Tempest::RenderState& state,
                                                    Tempest::Topology topology) const {
  // Uses a vertex shader of its own, for example "one_tex.no_tess.vert.sprv", because no control
  // and evaluation stages follow it. The fragment shader is shared with the tessellated variant.
  return device.pipeline(topology, state, program(device, name, "no_tess.vert"), program(device, name, "frag"));
}

void Resources::buildViewPipelines() {
  using Z         = Tempest::RenderState::ZTestMode;
  const auto tri  = Tempest::Topology::Triangles;
  // Meshes test and write depth, and are drawn from both sides because culling is off.
  const auto mesh = viewState(Z::Less, true, false);
  one_tex         = loadTessPipeline("one_tex", mesh, tri);
  ue4_dx          = loadTessPipeline("ue4_dx", mesh, tri);
  one_tex_flat    = loadFlatPipeline("one_tex", mesh, tri);
  ue4_dx_flat     = loadFlatPipeline("ue4_dx", mesh, tri);
  uv_view         = loadFlatPipeline("uv_view", mesh, tri);
  one_tex_uv      = loadFlatPipeline("one_tex_uv", mesh, tri);
  // Tested against the meshes' depth but not written, so the blended shape does not hide what is
  // drawn after it.
  snap            = loadPipeline("snap", viewState(Z::Less, false, true, true), tri);
  // LEqual also passes where the sky's depth equals the stored one, which Less would reject. Depth
  // is not written.
  sky             = loadPipeline("sky", viewState(Z::LEqual, false, true), tri);
  brush_priview   = loadPipeline("brush_priview", viewState(Z::Always, false, true), tri);
  rt_view         = loadPipeline("rt_view", viewState(Z::Always, false, false), tri);
}

Resources::~Resources() {
  // The GPU may still be using the members, which are destroyed after this body ends. Clearing the
  // registration then makes instance() return null and lets a new instance be built.
  device.waitIdleForTeardown();
  registered = nullptr;
}

// Null before construction and after teardown. The pointer is already set while the constructor is
// still loading, so a caller during that time can meet members that are not filled yet.
Resources* Resources::instance() { return registered.load(); }

// Painting a tree of 2,000 labelled widgets and building its mesh, as a multiple of a memcpy of
// the mesh's bytes; measuring texts with Font::textSize, as a multiple of summing FreeType's own
// advances for the same texts.
#include "bench/programheap.h"
#include "gfxbench.h"

#include "platform/ui/font.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/utf8.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/window.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <chrono>
#include <string>
#include <vector>

namespace {

const std::string FaceFile = std::string(ZORVA_BIN_DIR) + "/data/font/Roboto-Light.ttf";

class Label : public Tempest::Widget {
  public:
    explicit Label(std::string text) : text(std::move(text)) {}

  protected:
    // Each label adds one dark rectangle over its whole area and then its white text, so the
    // rectangle has to come first or it would cover the text.
    void paintEvent(Tempest::PaintEvent& e) override {
      Tempest::Painter p(e);
      p.setBrush(Tempest::Brush(Tempest::Color(0.15f, 0.15f, 0.15f, 1.f)));
      p.drawRect(0, 0, w(), h());
      p.setBrush(Tempest::Brush(Tempest::Color(1.f)));
      p.drawText(4, 16, text);
    }

  private:
    std::string text;
};

// The tree is painted and turned into a mesh once before timing, because the vertex count that
// sizes the reference is known only then. Each timed run repeats both steps on the same image,
// atlas and mesh.
void BM_PaintTreeAndMesh(benchmark::State& st) {
  Tempest::Window window(1600, 1000);
  window.setFont(Tempest::Font(FaceFile));
  for(int i = 0; i < 2000; ++i) {
    auto& l = window.addWidget(new Label("Label number " + std::to_string(i)));
    // Forty columns of 40 by 20 cells and fifty rows fill the 1600 by 1000 window exactly: label
    // 41 lands at (40, 20) and label 1999 at (1560, 980).
    l.setGeometry((i % 40) * 40, (i / 40) * 20, 40, 20);
  }
  Tempest::TextureAtlas      atlas(ZorvaBench::device());
  Tempest::VectorImage       image;
  Tempest::VectorImage::Mesh mesh(ZorvaBench::device());
  window.dispatchPaintEvent(image, atlas);
  mesh.update(image);
  // Only the vertices are counted.
  const size_t bytes = image.vertices().size() * sizeof(Tempest::VectorImage::Vertex);

  ZorvaBench::RatioTimer timer(st, bytes);
  for(auto _ : st)
    timer.run([&] {
      window.dispatchPaintEvent(image, atlas);
      mesh.update(image);
    });
  st.counters["mesh_bytes"] = double(bytes);
  st.counters["draw_calls"] = double(mesh.drawCallCount());
}
BENCHMARK(BM_PaintTreeAndMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> texts() {
  std::vector<std::string> t;
  for(int i = 0; i < 1000; ++i)
    t.push_back("Layer " + std::to_string(i) + " roughness and metallic channels, fill " + std::to_string(i * 7));
  return t;
}

// FreeType's own advances of every code point, at the font's 18 pixels.
double freetypeSeconds(const std::vector<std::string>& t, long& sum) {
  FT_Library lib  = nullptr;
  FT_Face    face = nullptr;
  FT_Init_FreeType(&lib);
  FT_New_Face(lib, FaceFile.c_str(), 0, &face);
  // Character sizes are in 64ths of a point, and at 72 dpi a point is one pixel, so this asks for
  // 18 pixels.
  FT_Set_Char_Size(face, 0, 18 * 64, 72, 72);
  double best = 1e9;
  for(int r = 0; r < 5; ++r) {
    sum           = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for(const auto& s : t)
      for(size_t pos = 0; pos < s.size();) {
        FT_Fixed adv = 0;
        FT_Get_Advance(face, FT_Get_Char_Index(face, Tempest::decodeUtf8(s, pos)), FT_LOAD_NO_HINTING, &adv);
        // Advances are 16.16 fixed point. Adding half before the shift rounds each glyph to whole
        // pixels: 9.5 is 0x98000, which becomes 0xA0000 and gives 10.
        sum += (adv + 0x8000) >> 16;
      }
    benchmark::DoNotOptimize(sum);
    // The fastest of the five passes becomes the reference.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  // The face goes before its library, since closing the library also destroys its faces.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return best;
}

void BM_TextSizeFromCache(benchmark::State& st) {
  const auto    t = texts();
  Tempest::Font font(FaceFile);
  long          reference = 0;
  const double  ftSeconds = freetypeSeconds(t, reference);
  long          sum       = 0;
  for(const auto& s : t)
    sum += font.textSize(s).w; // fills the cache

  double total = 0;
  for(auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    // Starting afresh each iteration leaves the sum of a single pass, which can be compared with
    // the reference.
    sum           = 0;
    for(const auto& s : t)
      sum += font.textSize(s).w;
    benchmark::DoNotOptimize(sum);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // The mean time of one pass over FreeType's fastest.
  st.counters["x_freetype"] = total / double(st.iterations()) / ftSeconds;
  st.counters["same_width"] = sum == reference ? 1 : 0;
}
BENCHMARK(BM_TextSizeFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime();

}

/*
 * Draws guide lines and tile numbers in widget pixels over a UV layout. paintUvOverlay lays down
 * the grid, then the tile frames, then the two axes, so later parts cover earlier ones. Positions
 * go through uvScreenPoint first; axis lengths and label margins are then added in pixels, so
 * zooming does not change them.
 */
#include "editors/paint/uvoverlay.h"

#include "gpu/resources.h"
#include "platform/ui/painter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The grid covers tiles 0 to 8 across (x from -1 to 17).
constexpr int GridLeft  = -1;
constexpr int GridRight = 17;
// Rows above the first one are drawn until they leave the widget; a matrix that does not
// move them up stops the walk here.
constexpr int MaxRows = 4096;

void paintGrid(Tempest::Painter& p, const Tempest::Matrix4x4& m, Tempest::Size size) {
  p.setPen(Tempest::Pen(Resources::themeColor(Resources::Text, 0.25f)));
  // Tile edges lie on odd x, hence the step of 2. Each line runs from y = 1, the lower edge of the
  // tiles with v = 0, to the widget's top.
  for(int x = GridLeft; x <= GridRight; x += 2) {
    const Tempest::Point a = uvScreenPoint(m, size, float(x), 1);
    p.drawLine(a.x, a.y, a.x, 0);
  }
  int lastY = INT32_MAX;
  for(int row = 0; row < MaxRows; ++row) {
    const float          y = 1.f - 2.f * float(row);
    const Tempest::Point a = uvScreenPoint(m, size, float(GridLeft), y);
    // Each row must land at least one pixel above the last, so the walk also ends when zooming out
    // puts two rows on the same pixel. A first row below the widget passes, because lastY starts
    // at INT32_MAX.
    if(a.y < 0 || a.y >= lastY)
      break;
    const Tempest::Point b = uvScreenPoint(m, size, float(GridRight), y);
    p.drawLine(a.x, a.y, b.x, b.y);
    lastY = a.y;
  }
}

void paintTiles(Tempest::Painter& p, const Tempest::Matrix4x4& m, Tempest::Size size,
                const std::vector<Mesh::Tile>& tiles) {
  const bool numbered = tiles.size() >= 2;
  for(const Mesh::Tile& t : tiles) {
    const Tempest::Point a      = uvScreenPoint(m, size, float(2 * t.u - 1), float(-1 - 2 * t.v));
    const Tempest::Point b      = uvScreenPoint(m, size, float(2 * t.u + 1), float(1 - 2 * t.v));
    const int            left   = std::min(a.x, b.x);
    const int            right  = std::max(a.x, b.x);
    const int            top    = std::min(a.y, b.y);
    const int            bottom = std::max(a.y, b.y);
    p.setPen(Tempest::Pen(Resources::palette[Resources::TileFrame]));
    p.drawLine(left, top, right, top);
    p.drawLine(right, top, right, bottom);
    p.drawLine(right, bottom, left, bottom);
    p.drawLine(left, bottom, left, top);
    if(!numbered)
      continue;
    // Tile (2, 1) gets 1001 + 2 + 10 = 1013.
    const std::string   label = std::to_string(1001 + t.u + 10 * t.v);
    const Tempest::Size text  = p.font().textSize(label);
    p.setBrush(Tempest::Brush(Resources::themeColor(Resources::Shade, 0.75f)));
    p.drawRect(left + 2, bottom - text.h - 6, text.w + 4, text.h + 4);
    p.setBrush(Tempest::Brush(Resources::palette[Resources::Text]));
    p.drawText(left + 4, bottom - 4, label);
  }
}

}

Tempest::Point uvScreenPoint(const Tempest::Matrix4x4& model, Tempest::Size size, float x, float y) {
  const auto  q  = model.project(x, y, 0.f, 1.f);
  // Maps -1..1 to 0..size without flipping y: at a width of 800, 0.5 gives 1.5 / 2 * 800 = 600.
  const float px = (q[0] + 1.f) / 2.f * float(size.w);
  const float py = (q[1] + 1.f) / 2.f * float(size.h);
  // Far outside the widget the exact pixel does not matter, only that it stays an int.
  const auto clampToInt = [](float v) { return std::isfinite(v) ? int(std::clamp(v, -1e6f, 1e6f)) : 0; };
  return Tempest::Point{clampToInt(px), clampToInt(py)};
}

void paintUvOverlay(Tempest::Painter& p, const Tempest::Matrix4x4& model, Tempest::Size size,
                    const std::vector<Mesh::Tile>* tiles) {
  if(tiles != nullptr) {
    if(tiles->size() >= 2)
      paintGrid(p, model, size);
    paintTiles(p, model, size, *tiles);
  }
  // The corner of tile (0, 0) where u and v are both 0.
  const Tempest::Point o = uvScreenPoint(model, size, -1, 1);
  p.setPen(Tempest::Pen(Resources::palette[Resources::AxisU]));
  p.drawLine(o.x, o.y, o.x + size.w, o.y);
  p.setPen(Tempest::Pen(Resources::palette[Resources::AxisV]));
  p.drawLine(o.x, o.y, o.x, o.y - size.h);
}

#pragma once

// Layer trees written by the tests, and a tree shown as text: "A F{B E} D".

#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layer.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace LayerFixture {

inline Paint::Layer named(const std::string& name) {
  Paint::Layer l;
  l.name = name;
  return l;
}

inline Paint::Layer folder(const std::string& name, std::vector<Paint::Layer> children) {
  Paint::Layer l = named(name);
  auto         f = std::make_unique<Paint::FolderEffect>();
  f->children    = std::move(children);
  l.addEffect(std::move(f));
  return l;
}

// A fill layer writing only the channels listed, in colour `color`, every channel blended by
// `blend` at `opacity`.
inline Paint::Layer fillLayer(std::initializer_list<size_t> channels, const Vec4& color, float opacity = 1.f,
                              LayerBlend blend = LayerBlend::Normal) {
  auto fill = std::make_unique<Paint::FillEffect>();
  fill->hide.fill(1);
  for(size_t c : channels) {
    fill->hide[c]  = 0;
    fill->color[c] = color;
  }
  Paint::Layer l;
  for(auto& ch : l.channels)
    ch = {blend, opacity};
  l.addEffect(std::move(fill));
  return l;
}

inline std::string shape(const std::vector<Paint::Layer>& list) {
  std::string out;
  for(const Paint::Layer& layer : list) {
    if(!out.empty())
      out += ' ';
    out += layer.name;
    if(const auto* f = layer.folder())
      out += '{' + shape(f->children) + '}';
  }
  return out;
}

}

#pragma once

// Layer trees written by the tests, and a tree shown as text: "A F{B E} D".

#include "paint/foldereffect.h"
#include "paint/layer.h"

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

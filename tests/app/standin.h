#pragma once

#include "app/foundation/contentptr.h"
#include "app/foundation/contentvisitor.h"
#include "platform/core/iodevice.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A content object standing in for a document or GPU result whose real type lives in a later
// library. Tests put it into content fields through ContentPtr's low-level constructor and
// read it back through visitors that know it is a StandIn; nothing ever uses it as T.
struct StandIn {
    int         value = 0;
    std::string name;
    // Set slots of a mesh-map stand-in: slot i is (set, value).
    std::vector<std::pair<size_t, int>> slots;
    // Saving writes "standin <value>"; with failSave it writes part of that and then throws.
    bool failSave = false;
    // Runs in the middle of a save, as another program writing the file meanwhile would.
    std::function<void()> duringSave;
};

inline const ContentOps* standInOps() {
  static const ContentOps ops = [] {
    ContentOps o;
    o.destroy     = [](void* p) { delete static_cast<StandIn*>(p); };
    o.displayName = [](const void* p) { return static_cast<const StandIn*>(p)->name; };
    o.save        = [](const void* p, Tempest::ODevice& out) {
      const auto*       s    = static_cast<const StandIn*>(p);
      const std::string text = "standin " + std::to_string(s->value);
      out.write(text.data(), s->failSave ? text.size() / 2 : text.size());
      if(s->duringSave)
        s->duringSave();
      if(s->failSave)
        throw std::runtime_error("disk full");
    };
    o.isEmpty  = [](const void* p) { return static_cast<const StandIn*>(p)->value == 0; };
    o.mergeSet = [](void* d, size_t set, void* s) {
      auto* dst = static_cast<StandIn*>(d);
      for(auto& slot : static_cast<StandIn*>(s)->slots)
        if(slot.first == set)
          dst->slots.push_back(slot);
    };
    return o;
  }();
  return &ops;
}

template <class T>
ContentPtr<T> standIn(int value, std::string name = {}) {
  auto obj   = std::make_unique<StandIn>();
  obj->value = value;
  obj->name  = std::move(name);
  return ContentPtr<T>(reinterpret_cast<T*>(obj.release()), standInOps());
}

template <class T>
const StandIn* asStandIn(const ContentPtr<T>& p) {
  return reinterpret_cast<const StandIn*>(p.get());
}

// A visitor that hands the field to f as a StandIn (f(StandIn&) or f(StandIn&, bool&)).
template <class F>
ContentVisitor standInVisitor(F& f) {
  return ContentVisitor::of<StandIn>(f);
}

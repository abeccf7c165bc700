#include "jobs/compositecache.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "designer/materialbytecode.h"
#include "gpu/pixelformat.h"

#include <algorithm>
#include <cstring>

namespace {

// FNV-1a over the bytes of each field in turn (never over a whole record, whose padding is
// undefined).
class Fnv {
  public:
    template <class T>
    void add(const T& v) {
      unsigned char bytes[sizeof(T)];
      std::memcpy(bytes, &v, sizeof(T));
      for(unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
      }
    }
    uint64_t value() const { return h; }

  private:
    uint64_t h = 0xcbf29ce484222325ull;
};

}

CompositeCache::Entry* CompositeCache::find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile) {
  turnTo(item);
  for(Entry& e : entries)
    if(e.set == set && e.tile == tile)
      return &e;
  return nullptr;
}

CompositeCache::Entry& CompositeCache::store(const std::shared_ptr<ItemStorage>& item, Entry&& entry) {
  turnTo(item);
  entries.remove_if([&](const Entry& e) { return e.set == entry.set && e.tile == entry.tile; });
  entries.push_back(std::move(entry));
  return entries.back();
}

void CompositeCache::clear() { entries.clear(); }

void CompositeCache::turnTo(const std::shared_ptr<ItemStorage>& item) {
  const bool same =
      hasCurrent && !current.owner_before(item) && !std::weak_ptr<ItemStorage>(item).owner_before(current);
  if(same)
    return;
  entries.clear();
  current    = item;
  hasCurrent = true;
}

uint64_t CompositeCache::fingerprint(const Designer::MaterialBytecode& program, uint64_t pc, const ItemStorage& item,
                                     const PixelFormat& format, uint32_t w, uint32_t h) {
  Fnv f;
  f.add(pc);
  // Every edit of the document raises its revision, and so does a delivery of its mesh maps.
  f.add(item.revision());
  f.add(format.width);
  f.add(format.height);
  f.add(format.bits);
  f.add(format.components);
  f.add(format.isFloat);
  f.add(w);
  f.add(h);
  // The images and graphs the program reads: a load or recompile raises their revisions (and
  // a graph's revision also rises when a function it calls is recompiled).
  for(const ProjectItem& used : program.itemTable()) {
    const ItemStorage* s = used.storage().get();
    f.add(s);
    f.add(s != nullptr ? s->revision() : 0);
  }
  const auto code = program.codeSpan();
  for(size_t i = 0; i < code.size() && i < pc; ++i) {
    const auto& ins = code[i];
    f.add(ins.op);
    f.add(ins.noThumbnail);
    f.add(ins.item);
    f.add(ins.imm4.x);
    f.add(ins.imm4.y);
    f.add(ins.imm4.z);
    f.add(ins.imm4.w);
    for(const auto& o : ins.operands) {
      f.add(o.valueClass);
      f.add(o.reg);
    }
    f.add(ins.imm);
    f.add(ins.source);
  }
  return f.value();
}

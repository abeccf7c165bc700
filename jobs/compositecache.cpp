/*
 * Keeps composites of the item being edited in two lists, one for what lies below a layer and one
 * for what lies above it. Lookups match by set, tile and layer only and never compare `key`: the
 * caller sets it from fingerprint or fingerprintAbove and has to compare it before using an entry.
 * Each lookup and store goes through turnTo first, so entries of two items never mix. Both lists
 * draw `lastUse` from one clock, which lets trim, run after a store, weigh their ages against each
 * other.
 */
#include "jobs/compositecache.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "designer/materialbytecode.h"
#include "gpu/pixelformat.h"
#include "gpu/rendertarget.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// FNV-1a over the bytes of each field in turn (never over a whole record, whose padding is
// undefined).
class Fnv {
  public:
    // T must have no padding, so callers add records member by member. A pointer is hashed by its
    // address, which makes the value meaningful only within one run of the program.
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

uint64_t targetBytes(const RenderTarget& t) {
  if(t.isEmpty())
    return 0;
  // Widened before the first multiplication: 8192 by 8192 at 32 bits and 4 components is 2^33
  // bits, which would wrap in 32-bit arithmetic. Dividing last keeps the bits that a single
  // component may not fill to a whole byte.
  return uint64_t(t.w()) * t.h() * bitsOfFormat(t.format()) * componentsOfFormat(t.format()) / 8;
}

uint64_t bytesOf(const CompositeCache::Entry& e) {
  uint64_t n = 0;
  for(const auto& r : e.state.registers)
    n += r.isTexture ? targetBytes(r.texture) : 0;
  for(size_t i = 0; i < e.state.previews.atlasCount(); ++i)
    n += targetBytes(e.state.previews.atlas(i));
  return n;
}

uint64_t bytesOf(const CompositeCache::Above& a) {
  uint64_t n = 0;
  for(size_t k = 0; k < ChannelTargets::Count; ++k)
    n += targetBytes(a.overBlack[k]) + targetBytes(a.overWhite[k]);
  return n;
}

// The entry of (set, tile, layer), moved to the front and marked used at `now`; null if none.
template <class T>
T* newest(std::list<T>& list, size_t set, size_t tile, size_t layer, uint64_t now) {
  for(auto it = list.begin(); it != list.end(); ++it)
    if(it->set == set && it->tile == tile && it->layer == layer) {
      it->lastUse = now;
      // splice relinks the node without copying it, so pointers handed out earlier stay valid. The
      // move keeps the list newest first, which trim and the find without a layer rely on.
      list.splice(list.begin(), list, it);
      return &list.front();
    }
  return nullptr;
}

void addInputs(Fnv& f, const Designer::MaterialBytecode& program, const ItemStorage& item, const PixelFormat& format,
               uint32_t w, uint32_t h) {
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
    // The address goes in beside the revision, since another item put in the same place may have
    // the same revision. An empty slot still adds a null and a 0, so filling it changes the hash.
    const ItemStorage* s = used.storage().get();
    f.add(s);
    f.add(s != nullptr ? s->revision() : 0);
  }
}

void addInstruction(Fnv& f, const Designer::MaterialBytecode::Instruction& ins) {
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

}

CompositeCache::Entry* CompositeCache::find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile) {
  turnTo(item);
  // The first match is the newest because the list is ordered so. Unlike the find with a layer,
  // this one changes neither the order nor `lastUse`.
  for(Entry& e : entries)
    if(e.set == set && e.tile == tile)
      return &e;
  return nullptr;
}

CompositeCache::Entry* CompositeCache::find(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile,
                                            size_t layer) {
  turnTo(item);
  return newest(entries, set, tile, layer, ++clock);
}

CompositeCache::Entry& CompositeCache::store(const std::shared_ptr<ItemStorage>& item, Entry&& entry) {
  turnTo(item);
  // The old entry goes before trim counts, otherwise it would take one of the LayersKept places
  // from another layer.
  entries.remove_if(
      [&](const Entry& e) { return e.set == entry.set && e.tile == entry.tile && e.layer == entry.layer; });
  entry.lastUse = ++clock;
  entries.push_front(std::move(entry));
  // trim cannot drop the entry just stored: at the front it is the newest of its set and tile,
  // which both passes keep. That is why front() is still this entry.
  trim();
  return entries.front();
}

CompositeCache::Above* CompositeCache::findAbove(const std::shared_ptr<ItemStorage>& item, size_t set, size_t tile,
                                                 size_t layer) {
  turnTo(item);
  return newest(aboves, set, tile, layer, ++clock);
}

CompositeCache::Above* CompositeCache::storeAbove(const std::shared_ptr<ItemStorage>& item, Above&& above) {
  turnTo(item);
  aboves.remove_if(
      [&](const Above& a) { return a.set == above.set && a.tile == above.tile && a.layer == above.layer; });
  // Entries above have no exemption from the budget, so one that is too large by itself could
  // never fit. The previous one for this layer is already gone by then.
  if(bytesOf(above) > ByteBudget)
    return nullptr;
  above.lastUse = ++clock;
  aboves.push_front(std::move(above));
  const Above* stored = &aboves.front();
  trim();
  // Found again by address, without following the pointer, because trim erases nodes of this list.
  // The new entry has the highest `lastUse` and fits the budget alone, so older ones go before it.
  for(Above& a : aboves)
    if(&a == stored)
      return &a;
  return nullptr;
}

void CompositeCache::clear() {
  entries.clear();
  aboves.clear();
}

// Counts the exempt newest entries too, so the sum may exceed ByteBudget even right after a trim.
uint64_t CompositeCache::bytes() const {
  uint64_t n = 0;
  for(const Entry& e : entries)
    n += bytesOf(e);
  for(const Above& a : aboves)
    n += bytesOf(a);
  return n;
}

void CompositeCache::trim() {
  // Walks from newest to oldest and keeps the first LayersKept entries of each set and tile. With
  // layers 7, 4 and 2 of one tile in that order, 7 and 4 stay and 2 is erased.
  const auto beyondKept = [](auto& list) {
    std::vector<std::pair<size_t, size_t>> seen;
    for(auto it = list.begin(); it != list.end();) {
      const std::pair<size_t, size_t> key{it->set, it->tile};
      if(size_t(std::count(seen.begin(), seen.end(), key)) >= LayersKept) {
        it = list.erase(it);
        continue;
      }
      seen.push_back(key);
      ++it;
    }
  };
  beyondKept(entries);
  beyondKept(aboves);

  // The newest composite below of each set and tile stays whatever it holds, as when only one
  // was kept; the rest go oldest first until the others fit the budget.
  for(;;) {
    // Each round sums afresh and removes at most one entry. Two tiles with two entries of 100 MiB
    // each, plus one of 100 MiB above, count as 300 MiB, as the newest of each tile is left out;
    // the oldest of the other three goes and 200 MiB fits.
    uint64_t                               total = 0;
    std::vector<std::pair<size_t, size_t>> newest;
    Entry*                                 oldestEntry = nullptr;
    for(Entry& e : entries) {
      const std::pair<size_t, size_t> key{e.set, e.tile};
      if(std::find(newest.begin(), newest.end(), key) == newest.end()) {
        newest.push_back(key);
        continue;
      }
      total += bytesOf(e);
      if(oldestEntry == nullptr || e.lastUse < oldestEntry->lastUse)
        oldestEntry = &e;
    }
    Above* oldestAbove = nullptr;
    for(Above& a : aboves) {
      total += bytesOf(a);
      if(oldestAbove == nullptr || a.lastUse < oldestAbove->lastUse)
        oldestAbove = &a;
    }
    if(total <= ByteBudget)
      return;
    if(oldestAbove != nullptr && (oldestEntry == nullptr || oldestAbove->lastUse < oldestEntry->lastUse))
      aboves.remove_if([&](const Above& a) { return &a == oldestAbove; });
    else if(oldestEntry != nullptr)
      entries.remove_if([&](const Entry& e) { return &e == oldestEntry; });
    else
      return;
  }
}

void CompositeCache::turnTo(const std::shared_ptr<ItemStorage>& item) {
  // Compares ownership, not addresses: the weak pointer keeps its control block, so a new item
  // allocated where a dead one lay still counts as another. `hasCurrent` is needed because a weak
  // pointer never set would equal an empty `item`.
  const bool same =
      hasCurrent && !current.owner_before(item) && !std::weak_ptr<ItemStorage>(item).owner_before(current);
  if(same)
    return;
  clear();
  current    = item;
  hasCurrent = true;
}

uint64_t CompositeCache::fingerprint(const Designer::MaterialBytecode& program, uint64_t pc, const ItemStorage& item,
                                     const PixelFormat& format, uint32_t w, uint32_t h) {
  Fnv f;
  f.add(pc);
  addInputs(f, program, item, format, w, h);
  const auto code = program.codeSpan();
  // `pc` is an index into the code: with 12, instructions 0 to 11 are hashed. A `pc` past the end
  // takes in the whole code.
  for(size_t i = 0; i < code.size() && i < pc; ++i)
    addInstruction(f, code[i]);
  return f.value();
}

uint64_t CompositeCache::fingerprintAbove(const Designer::MaterialBytecode& program, uint64_t pc,
                                          const StackAbovePlan& plan, const ItemStorage& item,
                                          const PixelFormat& format, uint32_t w, uint32_t h) {
  Fnv f;
  f.add(pc);
  f.add(uint64_t(program.code.size()));
  addInputs(f, program, item, format, w, h);
  for(const auto& v : plan.stack) {
    f.add(v.valueClass);
    f.add(v.reg);
  }
  const auto code = program.codeSpan();
  // Constants made below that are read above: their values are part of what lies above.
  std::unordered_set<uint16_t> read;
  // Every operand in use counts, whether the instruction reads or writes it, so the set may hold
  // more registers than are really read. That can only add constants to the hash, not miss one.
  for(size_t i = pc; i < code.size(); ++i)
    for(const auto& o : code[i].operands)
      if(!o.isNone())
        read.insert(o.reg);
  // With `pc` 10, a constant at 3 that fills register 5 is hashed if an instruction from 10 on
  // names register 5; other instructions below 10 are skipped, so editing them leaves this part of
  // the hash alone.
  for(size_t i = 0; i < code.size(); ++i)
    if(i >= pc || (code[i].op == Designer::Opcode::Constant && read.count(code[i].operands[0].reg) != 0))
      addInstruction(f, code[i]);
  return f.value();
}

/*
 * Stores one value of a fixed set of kinds behind a void pointer and works on it through a table
 * of functions for its kind. The table's address in `ops` is the tag that getters, setters and
 * equality compare first. `ops` and `data` are both null when nothing is held; otherwise `data`
 * points at the object's own inline buffer or at a heap block it owns. Copy, move and swap
 * therefore have to re-aim `data` for inline values.
 */
#include "app/foundation/variant.h"

#include "app/foundation/projectitem.h"

#include <new>
#include <utility>

namespace {

// Nothing here checks types: each pointer must refer to storage for a T. copyInto expects raw
// storage, while assign, destroy and equals expect a live object.
template <class T>
struct KindOps {
    static void* clone(const void* src) {
      void* block = ::operator new(sizeof(T));
      // A copy constructor that throws would otherwise leak the block, since no Variant owns it
      // yet.
      try {
        new(block) T(*static_cast<const T*>(src));
      } catch(...) {
        ::operator delete(block);
        throw;
      }
      return block;
    }
    static void destroy(void* v) { static_cast<T*>(v)->~T(); }
    static void copyInto(void* dest, const void* src) { new(dest) T(*static_cast<const T*>(src)); }
    static void assign(void* dest, const void* src) { *static_cast<T*>(dest) = *static_cast<const T*>(src); }
    static bool equals(const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); }

    // With 4-byte floats a Vec2 takes exactly 8 bytes and stays inline, while a Vec3 takes 12 and
    // goes to the heap.
    static constexpr bool                fitsInline = sizeof(T) <= 8 && alignof(T) <= 8;
    static constexpr Variant::Operations table() { return {&clone, &destroy, &copyInto, &assign, &equals, fitsInline}; }
};

// Item values compare by the identity of the shared item, not by the handle's bookkeeping.
bool itemEquals(const void* a, const void* b) {
  return *static_cast<const ProjectItem*>(a) == *static_cast<const ProjectItem*>(b);
}

}

// vec3 and vec4 would fit an 8-byte slot only partly; the item handle not at all.
const Variant::Operations Variant::BoolOps       = KindOps<bool>::table();
const Variant::Operations Variant::IntOps        = KindOps<int32_t>::table();
const Variant::Operations Variant::FloatOps      = KindOps<float>::table();
const Variant::Operations Variant::Vec2Ops       = KindOps<Vec2>::table();
const Variant::Operations Variant::Vec3Ops       = KindOps<Vec3>::table();
const Variant::Operations Variant::Vec4Ops       = KindOps<Vec4>::table();
// Spelled out by hand to put itemEquals in the table and to force heap storage whatever the
// handle's size: swap() exchanges inline bytes raw, which suits only plain values.
const Variant::Operations Variant::ItemOps       = {&KindOps<ProjectItem>::clone,
                                                    &KindOps<ProjectItem>::destroy,
                                                    &KindOps<ProjectItem>::copyInto,
                                                    &KindOps<ProjectItem>::assign,
                                                    &itemEquals,
                                                    false};
const Variant::Operations Variant::StreamByteOps = KindOps<uint8_t>::table();
const Variant::Operations Variant::StreamUIntOps = KindOps<uint32_t>::table();

// Requires an empty Variant, because an earlier value would be overwritten without being
// destroyed. `ops` is set last, so if clone throws the object still reads as empty.
template <class T>
void Variant::construct(const Operations& kind, const T& v) {
  if(kind.storedInline) {
    kind.copyInto(inlineStorage, &v);
    data = inlineStorage;
  } else {
    data = kind.clone(&v);
  }
  ops = &kind;
}

// The same kind is assigned in place, so a Vec3 set over a Vec3 keeps its heap block and address.
// A Vec3 set over a float drops the float first; if the new block cannot be allocated, the Variant
// stays empty.
template <class T>
void Variant::assignValue(const Operations& kind, const T& v) {
  if(ops == &kind) {
    kind.assign(data, &v);
    return;
  }
  reset();
  construct(kind, v);
}

// The pointer refers to the held value itself and dangles once that value is reset or replaced by
// another kind.
template <class T>
const T* Variant::get(const Operations& kind) const {
  return ops == &kind ? static_cast<const T*>(data) : nullptr;
}

Variant::Variant(bool v) { construct(BoolOps, v); }
Variant::Variant(int32_t v) { construct(IntOps, v); }
Variant::Variant(float v) { construct(FloatOps, v); }
Variant::Variant(const Vec2& v) { construct(Vec2Ops, v); }
Variant::Variant(const Vec3& v) { construct(Vec3Ops, v); }
Variant::Variant(const Vec4& v) { construct(Vec4Ops, v); }
Variant::Variant(const ProjectItem& v) { construct(ItemOps, v); }

// The byte gets a tag of its own: streamByte(5) is not equal to Variant(5), and getInt() on it
// gives null.
Variant Variant::streamByte(uint8_t v) {
  Variant r;
  r.construct(StreamByteOps, v);
  return r;
}

Variant Variant::streamUInt(uint32_t v) {
  Variant r;
  r.construct(StreamUIntOps, v);
  return r;
}

Variant::Variant(const Variant& other) {
  if(other.ops == nullptr)
    return;
  if(other.isInline()) {
    // Copying `other.data` as a pointer would leave this object referring to the other one's
    // buffer.
    other.ops->copyInto(inlineStorage, other.data);
    data = inlineStorage;
  } else {
    data = other.ops->clone(other.data);
  }
  ops = other.ops;
}

Variant::Variant(Variant&& other) noexcept {
  if(other.ops == nullptr)
    return;
  if(other.isInline()) {
    // Inline kinds are plain values: copying is the move.
    other.ops->copyInto(inlineStorage, other.data);
    other.ops->destroy(other.data);
    data = inlineStorage;
  } else {
    // The heap block changes owner without a copy; clearing `other` below keeps its destructor
    // from freeing it too.
    data = other.data;
  }
  ops        = other.ops;
  other.ops  = nullptr;
  other.data = nullptr;
}

Variant::~Variant() { reset(); }

// The copy is made before anything changes, so a throwing copy leaves this value intact and
// self-assignment works. The old value is destroyed with `tmp`.
Variant& Variant::operator=(const Variant& other) {
  Variant tmp(other);
  swap(tmp);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if(this != &other) {
    Variant tmp(std::move(other));
    swap(tmp);
  }
  return *this;
}

void Variant::swap(Variant& other) noexcept {
  // Inline payloads must follow their owner; heap blocks only change hands.
  Variant*      self = this;
  unsigned char buf[8];
  // Read before the pointers are exchanged, because isInline() compares `data` with the object's
  // own buffer and would answer wrongly afterwards.
  bool          selfInline  = self->ops != nullptr && self->isInline();
  bool          otherInline = other.ops != nullptr && other.isInline();
  for(size_t i = 0; i < 8; ++i)
    buf[i] = self->inlineStorage[i];
  for(size_t i = 0; i < 8; ++i)
    self->inlineStorage[i] = other.inlineStorage[i];
  for(size_t i = 0; i < 8; ++i)
    other.inlineStorage[i] = buf[i];
  std::swap(self->ops, other.ops);
  std::swap(self->data, other.data);
  // After the exchange an inline value's pointer still aims at the buffer it came from. Swapping a
  // float here with a Vec3 there gives this object the heap block, and `other.data` must be turned
  // from this buffer to its own.
  if(otherInline)
    self->data = self->inlineStorage;
  if(selfInline)
    other.data = other.inlineStorage;
}

void Variant::set(float v) { assignValue(FloatOps, v); }
void Variant::set(const Vec3& v) { assignValue(Vec3Ops, v); }
void Variant::set(const Vec4& v) { assignValue(Vec4Ops, v); }
void Variant::set(const ProjectItem& v) { assignValue(ItemOps, v); }

void Variant::reset() noexcept {
  if(ops == nullptr)
    return;
  const Operations* kind = ops;
  void*             held = data;
  // Cleared before the destructor runs, so the Variant already reads as empty meanwhile. The saved
  // pointer then decides about freeing, as isInline() would now see null.
  ops                    = nullptr;
  data                   = nullptr;
  kind->destroy(held);
  if(held != static_cast<void*>(inlineStorage))
    ::operator delete(held);
}

const bool*        Variant::getBool() const { return get<bool>(BoolOps); }
const int32_t*     Variant::getInt() const { return get<int32_t>(IntOps); }
const float*       Variant::getFloat() const { return get<float>(FloatOps); }
const Vec2*        Variant::getVec2() const { return get<Vec2>(Vec2Ops); }
const Vec3*        Variant::getVec3() const { return get<Vec3>(Vec3Ops); }
const Vec4*        Variant::getVec4() const { return get<Vec4>(Vec4Ops); }
const ProjectItem* Variant::getItem() const { return get<ProjectItem>(ItemOps); }

namespace {
// `out` keeps its previous content when the kind does not match, so a caller can preset a default.
template <class T>
bool copyOut(const T* p, T& out) {
  if(p == nullptr)
    return false;
  out = *p;
  return true;
}
}

bool Variant::tryGetBool(bool& out) const { return copyOut(getBool(), out); }
bool Variant::tryGetInt(int32_t& out) const { return copyOut(getInt(), out); }
bool Variant::tryGetFloat(float& out) const { return copyOut(getFloat(), out); }
bool Variant::tryGetVec2(Vec2& out) const { return copyOut(getVec2(), out); }
bool Variant::tryGetVec3(Vec3& out) const { return copyOut(getVec3(), out); }
bool Variant::tryGetVec4(Vec4& out) const { return copyOut(getVec4(), out); }
bool Variant::tryGetItem(ProjectItem& out) const { return copyOut(getItem(), out); }
bool Variant::tryGetStreamByte(uint8_t& out) const { return copyOut(get<uint8_t>(StreamByteOps), out); }
bool Variant::tryGetStreamUInt(uint32_t& out) const { return copyOut(get<uint32_t>(StreamUIntOps), out); }

// Kinds are never converted: int 1 and float 1.0 differ. Two empty Variants are equal, and one
// holding a NaN float is not equal even to itself.
bool operator==(const Variant& a, const Variant& b) {
  if(a.ops != b.ops)
    return false;
  if(a.ops == nullptr)
    return true;
  return a.ops->equals(a.data, b.data);
}

/*
 * Checks when two Variants are equal, where each kind keeps its value, and how copying, moving and
 * setting treat that place. Comparing storage() with the object's own address range tells inline
 * values from heap blocks; comparing two storage() pointers tells whether a block was reused,
 * handed over or copied. The tests share no variants, so their order does not matter.
 */
#include "app/foundation/variant.h"

#include "tests/app/itemfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// True when the value starts within the bytes of the Variant itself. The end is exclusive: begin +
// sizeof(Variant) is already outside.
bool storedInside(const Variant& v) {
  auto* p     = static_cast<const char*>(v.storage());
  auto* begin = reinterpret_cast<const char*>(&v);
  return p >= begin && p < begin + sizeof(Variant);
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct EqualityCase {
    const char* name;
    Variant     a, b;
    bool        equal;
};

TEST(Variant, EqualityFollowsKindAndIeeeRules) {
  const EqualityCase cases[] = {
      {"both empty", Variant(), Variant(), true},
      {"float vs int of other kind", Variant(0.5f), Variant(int32_t(0)), false},
      {"float vs NaN", Variant(0.5f), Variant(NaN), false},
      {"NaN vs NaN", Variant(NaN), Variant(NaN), false},
      {"+0 vs -0", Variant(0.f), Variant(-0.f), true},
      {"int 0 vs float 0", Variant(int32_t(0)), Variant(0.f), false},
      {"empty vs float", Variant(), Variant(0.f), false},
      {"bool", Variant(true), Variant(true), true},
      {"bool differs", Variant(true), Variant(false), false},
      {"vec2", Variant(Vec2{1, 2}), Variant(Vec2{1, 2}), true},
      {"vec3 one component differs", Variant(Vec3{1, 2, 3}), Variant(Vec3{1, 2, 4}), false},
      {"vec4", Variant(Vec4{1, 2, 3, 4}), Variant(Vec4{1, 2, 3, 4}), true},
      {"vec4 with NaN", Variant(Vec4{1, 2, 3, NaN}), Variant(Vec4{1, 2, 3, NaN}), false},
      {"vec3 vs vec4 same leading values", Variant(Vec3{1, 2, 3}), Variant(Vec4{1, 2, 3, 0}), false},
  };
  for(const auto& c : cases) {
    // Both operators are checked because != must be the exact opposite of ==: for NaN against NaN,
    // == is false and != is true.
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
  }
}

TEST(Variant, SmallValuesLiveInlineAndVectorsOnTheHeap) {
  EXPECT_TRUE(storedInside(Variant(true)));
  EXPECT_TRUE(storedInside(Variant(int32_t(3))));
  EXPECT_TRUE(storedInside(Variant(1.f)));
  // Two components still fit inside the object; a third, as in Vec3, moves the value to the heap.
  EXPECT_TRUE(storedInside(Variant(Vec2{1, 2})));
  EXPECT_FALSE(storedInside(Variant(Vec3{1, 2, 3})));
  EXPECT_FALSE(storedInside(Variant(Vec4{1, 2, 3, 4})));
}

TEST(Variant, SetReusesTheHeapBlockOfTheSameKind) {
  Variant     v(Vec4{1, 2, 3, 4});
  const void* block = v.storage();
  v.set(Vec4{5, 6, 7, 8});
  EXPECT_EQ(v.storage(), block);
  EXPECT_EQ(*v.getVec4(), (Vec4{5, 6, 7, 8}));

  Variant     v3(Vec3{1, 2, 3});
  const void* block3 = v3.storage();
  v3.set(Vec3{4, 5, 6});
  EXPECT_EQ(v3.storage(), block3);

  // Another kind frees the block and stores the float inline.
  v.set(2.5f);
  EXPECT_TRUE(storedInside(v));
  EXPECT_EQ(*v.getFloat(), 2.5f);
  EXPECT_EQ(v.getVec4(), nullptr);
}

TEST(Variant, CopyMoveAndAssignment) {
  Variant heap(Vec4{1, 2, 3, 4});
  Variant copy(heap);
  EXPECT_EQ(copy, heap);
  EXPECT_NE(copy.storage(), heap.storage());

  Variant inl(7.f);
  Variant inlCopy(inl);
  EXPECT_TRUE(storedInside(inlCopy));
  EXPECT_EQ(inlCopy, inl);

  const void* block = heap.storage();
  // A move hands over the heap block itself, so the address stays the same. The source is left
  // empty and can be assigned again.
  Variant     moved(std::move(heap));
  EXPECT_EQ(moved.storage(), block);
  EXPECT_TRUE(heap.isEmpty());
  heap = Variant(int32_t(5));
  EXPECT_EQ(*heap.getInt(), 5);

  // An inline value has no block to hand over, yet its source must end up empty just the same.
  Variant movedInline(std::move(inl));
  EXPECT_TRUE(inl.isEmpty());
  EXPECT_TRUE(storedInside(movedInline));
  EXPECT_EQ(*movedInline.getFloat(), 7.f);

  // Assigning a variant to itself must keep the value; freeing the old block before reading the
  // source would destroy it.
  Variant& self = copy;
  copy          = self;
  EXPECT_EQ(*copy.getVec4(), (Vec4{1, 2, 3, 4}));

  // Assignment across inline and heap kinds in both directions.
  Variant a(1.f), b(Vec3{1, 2, 3});
  a = b;
  EXPECT_EQ(*a.getVec3(), (Vec3{1, 2, 3}));
  b = Variant(Vec2{4, 5});
  EXPECT_TRUE(storedInside(b));
  EXPECT_EQ(*b.getVec2(), (Vec2{4, 5}));
  b.reset();
  EXPECT_TRUE(b.isEmpty());
}

TEST(Variant, GettersNeverConvert) {
  Variant i(int32_t(3));
  EXPECT_EQ(i.getFloat(), nullptr);
  // The -1 is a marker: a failed tryGet must leave its output untouched.
  float f = -1;
  EXPECT_FALSE(i.tryGetFloat(f));
  EXPECT_EQ(f, -1);
  int32_t out = 0;
  EXPECT_TRUE(i.tryGetInt(out));
  EXPECT_EQ(out, 3);

  // The stream-only kinds are not integers to the ordinary getters.
  Variant byte = Variant::streamByte(7);
  EXPECT_EQ(byte.getInt(), nullptr);
  EXPECT_EQ(byte.getBool(), nullptr);
  uint8_t b = 0;
  EXPECT_TRUE(byte.tryGetStreamByte(b));
  EXPECT_EQ(b, 7);
  // The number is the same but the kind differs, so the two are not equal.
  EXPECT_NE(Variant::streamUInt(7), Variant(int32_t(7)));
}

TEST(Variant, ItemsCompareByTheSharedItem) {
  ProjectItem a     = ItemFixture::makeItem("a.png");
  ProjectItem other = ItemFixture::makeItem("b.png");
  // The numbers 5 and 9 belong to the handle and play no part in equality.
  ProjectItem sameAsA(a.storage(), 5, 9); // another handle of the same item

  Variant va(a), vsame(sameAsA), vother(other);
  EXPECT_EQ(va, vsame);
  EXPECT_NE(va, vother);
  EXPECT_NE(va, Variant());

  ProjectItem out;
  EXPECT_TRUE(vother.tryGetItem(out));
  EXPECT_EQ(out, other);

  // Setting another item keeps the storage address, as with the vectors; the comparison with
  // vother shows that the value did change.
  const void* block = va.storage();
  va.set(other);
  EXPECT_EQ(va.storage(), block);
  EXPECT_EQ(va, vother);
}

}

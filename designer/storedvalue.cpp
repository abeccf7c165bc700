/*
 * Moves single node fields between memory, editor variants and JSON. A row gives the field's kind,
 * its key and the form it takes in the file; the caller supplies an untyped pointer to the member.
 * get and set serve editing, write and read serve storage, and each switches on the kind to choose
 * the cast. The pointer must therefore address a member of exactly the type that the row's kind
 * stands for.
 */
#include "designer/storedvalue.h"

#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "designer/itemjson.h"

#include <cmath>
#include <limits>

namespace Designer {

namespace {

using Kind = StoredValue::Kind;
using Form = StoredValue::Form;

// Truncation toward zero that stays defined for NaN and for values outside int32.
int32_t truncated(float f) {
  if(std::isnan(f))
    return 0;
  // As a float the constant rounds up to 2147483648, so the test catches all values too large for
  // int32; the next float below, 2147483520, still converts.
  if(f >= 2147483647.f)
    return std::numeric_limits<int32_t>::max();
  if(f <= -2147483648.f)
    return std::numeric_limits<int32_t>::min();
  // Only values that fit get here: 2.7 gives 2 and -2.7 gives -2.
  return int32_t(f);
}

}

Variant StoredValues::get(const StoredValue& row, const void* field) {
  switch(row.kind) {
  case Kind::Item:
    return Variant(*static_cast<const ProjectItem*>(field));
  case Kind::Float:
    return Variant(*static_cast<const float*>(field));
  case Kind::Vec2:
    return Variant(*static_cast<const Vec2*>(field));
  case Kind::Vec4:
    return Variant(*static_cast<const Vec4*>(field));
  case Kind::Flag:
    // Flags have no variant type of their own here; they travel as 1 or 0, which set turns back
    // into a byte.
    return Variant(*static_cast<const uint8_t*>(field) != 0 ? 1.f : 0.f);
  case Kind::Whole:
    // A float holds whole numbers exactly up to 16777216; beyond that an edited value may come
    // back rounded.
    return Variant(float(*static_cast<const int32_t*>(field)));
  }
  return Variant();
}

void StoredValues::set(const StoredValue& row, void* field, const Variant& v) {
  switch(row.kind) {
  case Kind::Item:
    v.tryGetItem(*static_cast<ProjectItem*>(field));
    break;
  case Kind::Float:
    v.tryGetFloat(*static_cast<float*>(field));
    break;
  case Kind::Vec2:
    v.tryGetVec2(*static_cast<Vec2*>(field));
    break;
  case Kind::Vec4:
    v.tryGetVec4(*static_cast<Vec4*>(field));
    break;
  case Kind::Flag: {
    // A variant without a float clears the flag, whereas the Whole case below leaves its field as
    // it was.
    const float* f = v.getFloat();
    // A NaN compares unequal to 0 and so sets the flag.
    *static_cast<uint8_t*>(field) = (f != nullptr && *f != 0.f) ? 1 : 0;
    break;
  }
  case Kind::Whole:
    if(const float* f = v.getFloat())
      *static_cast<int32_t*>(field) = truncated(*f);
    break;
  }
}

void StoredValues::write(const StoredValue& row, const void* field, JsonWriter& w) {
  switch(row.kind) {
  case Kind::Item:
    writeItem(w, row.key, *static_cast<const ProjectItem*>(field));
    break;
  case Kind::Float: {
    const float f = *static_cast<const float*>(field);
    // The form changes only the file: a stored 2.7 is written as 2 while the member keeps its
    // fraction.
    if(row.form == Form::Integer)
      w.writeInt(row.key, truncated(f));
    else
      w.writeFloat(row.key, f);
    break;
  }
  case Kind::Vec2: {
    const Vec2& v = *static_cast<const Vec2*>(field);
    w.writeVec2(row.key, v.x, v.y);
    break;
  }
  case Kind::Vec4: {
    const Vec4& v = *static_cast<const Vec4*>(field);
    w.writeVec4(row.key, v.x, v.y, v.z, v.w);
    break;
  }
  case Kind::Flag: {
    const bool on = *static_cast<const uint8_t*>(field) != 0;
    // The form picks the JSON type, true or 1, and read must test the same form to get the flag
    // back.
    if(row.form == Form::Bool)
      w.writeBool(row.key, on);
    else
      w.writeFloat(row.key, on ? 1.f : 0.f);
    break;
  }
  case Kind::Whole:
    w.writeInt(row.key, *static_cast<const int32_t*>(field));
    break;
  }
}

void StoredValues::read(const StoredValue& row, void* field, const JsonNode& object) {
  const JsonNode value = object[row.key];
  switch(row.kind) {
  case Kind::Item:
    *static_cast<ProjectItem*>(field) = readItem(value);
    break;
  case Kind::Float: {
    float& f = *static_cast<float*>(field);
    switch(row.form) {
    case Form::Integer:
    case Form::ReadAsInteger:
      // Both integer forms read alike; they differ in write, where only Integer produces an
      // integer.
      f = float(value.toInt());
      break;
    case Form::KeepWhenMissing:
      // Without a number under the key the field keeps its present value, such as the member's
      // default in a new node.
      if(value.isNumber())
        f = value.toFloat();
      break;
    default:
      f = value.toFloat();
      break;
    }
    break;
  }
  case Kind::Vec2: {
    const auto v               = value.toVec2();
    *static_cast<Vec2*>(field) = Vec2{v[0], v[1]};
    break;
  }
  case Kind::Vec4: {
    const auto v               = value.toVec4();
    *static_cast<Vec4*>(field) = Vec4{v[0], v[1], v[2], v[3]};
    break;
  }
  case Kind::Flag: {
    // In the numeric form any value but 0 turns the flag on, so 0.5 reads as set and is written
    // back as 1.
    const bool on                 = row.form == Form::Bool ? value.toBool() : value.toFloat() != 0.f;
    *static_cast<uint8_t*>(field) = on ? 1 : 0;
    break;
  }
  case Kind::Whole:
    *static_cast<int32_t*>(field) = value.toInt();
    break;
  }
}

}

#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/variant.h"
#include "app/foundation/vec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class JsonNode;
class JsonWriter;

namespace Designer {

// The filter and generator kinds keep one value per input that stands in for the input
// while it is unconnected, and a few values that are properties without a pin. One row per
// such field says which property index offers it and how node-graph files keep it; the
// functions of StoredValues run a kind's property access and JSON form from its rows.
struct StoredValue {
    // What the field holds and how the property editor sees it.
    enum class Kind : uint8_t {
      Item,  // a ProjectItem, offered as an item Variant
      Float, // a float (enumeration items included), offered as a float Variant
      Vec2,
      Vec4,
      Flag,  // uint8 0 or 1, offered as float 0.0 or 1.0; a float but 0 (NaN too) sets it, anything else clears it
      Whole, // int32, offered as a float; a float Variant is truncated toward zero into it
    };

    // How a file keeps the field.
    enum class Form : uint8_t {
      Natural,         // item reference, "%.9g" number, number array, integer (Whole), 0 or 1 number (Flag)
      Integer,         // float written truncated toward zero, read through the integer conversion
      ReadAsInteger,   // float written as a number, read through the integer conversion
      KeepWhenMissing, // number, read only when the member is a number; otherwise the field keeps its value
      Bool,            // flag written as true or false; only the literal true reads back as 1
    };

    static constexpr int32_t NoProperty = -1;

    Kind        kind;
    Form        form;
    int32_t     property; // property index, or NoProperty
    const char* key;      // JSON key
};

// A row of one kind's table, made from a pointer to the kind's member so that the field's
// storage always matches the row's Kind.
template <class N>
class StoredField : public StoredValue {
  public:
    constexpr StoredField(ProjectItem N::*m, int32_t property, const char* key)
      : StoredValue{Kind::Item, Form::Natural, property, key}, item(m) {}
    constexpr StoredField(std::array<ProjectItem, 4> N::*m, size_t element, int32_t property, const char* key)
      : StoredValue{Kind::Item, Form::Natural, property, key}, items(m), element(element) {}
    constexpr StoredField(float N::*m, int32_t property, const char* key, Form form = Form::Natural)
      : StoredValue{Kind::Float, form, property, key}, number(m) {}
    constexpr StoredField(Vec2 N::*m, int32_t property, const char* key)
      : StoredValue{Kind::Vec2, Form::Natural, property, key}, vec2(m) {}
    constexpr StoredField(Vec4 N::*m, int32_t property, const char* key)
      : StoredValue{Kind::Vec4, Form::Natural, property, key}, vec4(m) {}
    constexpr StoredField(uint8_t N::*m, int32_t property, const char* key, Form form = Form::Natural)
      : StoredValue{Kind::Flag, form, property, key}, flag(m) {}
    constexpr StoredField(int32_t N::*m, int32_t property, const char* key)
      : StoredValue{Kind::Whole, Form::Natural, property, key}, whole(m) {}

    const void* at(const N& node) const {
      switch(kind) {
      case Kind::Item:
        return items != nullptr ? &(node.*items)[element] : &(node.*item);
      case Kind::Float:
        return &(node.*number);
      case Kind::Vec2:
        return &(node.*vec2);
      case Kind::Vec4:
        return &(node.*vec4);
      case Kind::Flag:
        return &(node.*flag);
      case Kind::Whole:
        return &(node.*whole);
      }
      return nullptr;
    }
    void* at(N& node) const { return const_cast<void*>(at(std::as_const(node))); }

  private:
    ProjectItem N::*           item        = nullptr;
    std::array<ProjectItem, 4> N::*items   = nullptr;
    size_t                         element = 0;
    float N::*number                       = nullptr;
    Vec2 N::*vec2                          = nullptr;
    Vec4 N::*vec4                          = nullptr;
    uint8_t N::*flag                       = nullptr;
    int32_t N::*whole                      = nullptr;
};

namespace StoredValues {

// One field, typed by its row's Kind.
Variant get(const StoredValue& row, const void* field);
void    set(const StoredValue& row, void* field, const Variant& v);
void    write(const StoredValue& row, const void* field, JsonWriter& writer);
void    read(const StoredValue& row, void* field, const JsonNode& object);

// The field offered as property i, or the empty Variant when no row offers it.
template <class N, class Table>
Variant property(const N& node, const Table& table, size_t i) {
  for(const StoredField<N>& row : table)
    if(row.property >= 0 && size_t(row.property) == i)
      return get(row, row.at(node));
  return Variant();
}

// Copies v into the field of property i when v holds what the field takes; otherwise the
// field is unchanged (a flag is cleared). An index that no row offers changes nothing.
template <class N, class Table>
void setProperty(N& node, const Table& table, size_t i, const Variant& v) {
  for(const StoredField<N>& row : table)
    if(row.property >= 0 && size_t(row.property) == i)
      set(row, row.at(node), v);
}

// Every row's key, in table order.
template <class N, class Table>
void save(const N& node, const Table& table, JsonWriter& writer) {
  for(const StoredField<N>& row : table)
    write(row, row.at(node), writer);
}

// Every row's key; a missing or mistyped value gives the conversion's result (0, zero
// vectors, the null item), not the constructor's default, except in the KeepWhenMissing form.
template <class N, class Table>
void load(N& node, const Table& table, const JsonNode& object) {
  for(const StoredField<N>& row : table)
    read(row, row.at(node), object);
}

}

}

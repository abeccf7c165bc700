#pragma once

#include "app/foundation/vec.h"

#include <cstddef>
#include <cstdint>

class ProjectItem;

// A small tagged value: nothing, or one bool, int32, float, vec2, vec3, vec4 or project item.
// The tag is the address of the held kind's operation table, so a kind test is one pointer
// comparison. Values up to 8 bytes live inline; vec3, vec4 and items live in a heap block
// that `set` reuses when the kind does not change.
class Variant {
  public:
    struct Operations {
        void* (*clone)(const void* src); // new heap block holding a copy
        void (*destroy)(void* value);    // destroy in place
        void (*copyInto)(void* dest, const void* src);
        void (*assign)(void* dest, const void* src);
        bool (*equals)(const void* a, const void* b);
        bool storedInline;
    };

    // One table per kind, program-wide. The 8-bit and 32-bit unsigned kinds exist only so
    // that every value of the paint-mesh stream can be read back; nothing else makes them.
    static const Operations BoolOps;
    static const Operations IntOps;
    static const Operations FloatOps;
    static const Operations Vec2Ops;
    static const Operations Vec3Ops;
    static const Operations Vec4Ops;
    static const Operations ItemOps;
    static const Operations StreamByteOps;
    static const Operations StreamUIntOps;

    Variant() noexcept = default;
    explicit Variant(bool v);
    explicit Variant(int32_t v);
    explicit Variant(float v);
    explicit Variant(const Vec2& v);
    explicit Variant(const Vec3& v);
    explicit Variant(const Vec4& v);
    explicit Variant(const ProjectItem& v);
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    ~Variant();

    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;

    static Variant streamByte(uint8_t v);
    static Variant streamUInt(uint32_t v);

    void set(float v);
    void set(const Vec3& v);
    void set(const Vec4& v);
    void set(const ProjectItem& v);

    void reset() noexcept;

    bool              isEmpty() const { return ops == nullptr; }
    const Operations* operations() const { return ops; }

    // Exactly the held kind, no conversion; null otherwise.
    const bool*        getBool() const;
    const int32_t*     getInt() const;
    const float*       getFloat() const;
    const Vec2*        getVec2() const;
    const Vec3*        getVec3() const;
    const Vec4*        getVec4() const;
    const ProjectItem* getItem() const;

    bool tryGetBool(bool& out) const;
    bool tryGetInt(int32_t& out) const;
    bool tryGetFloat(float& out) const;
    bool tryGetVec2(Vec2& out) const;
    bool tryGetVec3(Vec3& out) const;
    bool tryGetVec4(Vec4& out) const;
    bool tryGetItem(ProjectItem& out) const;
    bool tryGetStreamByte(uint8_t& out) const;
    bool tryGetStreamUInt(uint32_t& out) const;

    // Address of the held value's storage (inline or heap); exposed so tests can check that
    // the heap block is reused.
    const void* storage() const { return data; }

    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

  private:
    template <class T>
    void construct(const Operations& kind, const T& v);
    template <class T>
    void assignValue(const Operations& kind, const T& v);
    template <class T>
    const T* get(const Operations& kind) const;
    void     swap(Variant& other) noexcept;
    bool     isInline() const { return data == static_cast<const void*>(inlineStorage); }

    const Operations* ops                     = nullptr;
    void*             data                    = nullptr;
    alignas(8) unsigned char inlineStorage[8] = {};
};

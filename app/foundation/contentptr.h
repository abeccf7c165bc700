#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tempest {
class ODevice;
}

// What an item storage needs to do with a content object whose type it only names: the
// documents (node graphs, paint meshes, GPU results) live in libraries built on top of this
// one, so their operations are bound where the object is created, where its type is known.
// Every entry may be null when the type has no such operation.
struct ContentOps {
    void (*destroy)(void* obj) = nullptr;
    // Writes the whole document (T::save(Tempest::ODevice&) const).
    void (*save)(const void* obj, Tempest::ODevice& out) = nullptr;
    // The name shown for the item instead of its file name (T::displayName() const).
    std::string (*displayName)(const void* obj) = nullptr;
    // True when the object holds nothing worth showing (T::isEmpty() const).
    bool (*isEmpty)(const void* obj) = nullptr;
    // Merges the non-empty slots of one texture set of src into dst (T::mergeSet(size_t, T&)).
    void (*mergeSet)(void* dst, size_t set, void* src) = nullptr;
};

// Owning, move-only pointer to one content object of type T, which may be incomplete where
// the pointer is held, moved or destroyed.
template <class T>
class ContentPtr {
  public:
    ContentPtr() = default;
    // Takes over obj; ops->destroy releases it. The low-level form of make().
    ContentPtr(T* obj, const ContentOps* ops) : obj(obj), ops(ops) {}
    ContentPtr(ContentPtr&& other) noexcept : obj(std::exchange(other.obj, nullptr)), ops(other.ops) {}
    ContentPtr& operator=(ContentPtr&& other) noexcept {
      if(this != &other) {
        reset();
        obj = std::exchange(other.obj, nullptr);
        ops = other.ops;
      }
      return *this;
    }
    ContentPtr(const ContentPtr&)            = delete;
    ContentPtr& operator=(const ContentPtr&) = delete;
    ~ContentPtr() { reset(); }

    // Creates a T; T must be complete here. Binds the operations T offers.
    template <class... Args>
    static ContentPtr make(Args&&... args);

    T*       get() const { return obj; }
    T&       operator*() const { return *obj; }
    T*       operator->() const { return obj; }
    explicit operator bool() const { return obj != nullptr; }

    void reset() {
      if(obj != nullptr)
        ops->destroy(obj);
      obj = nullptr;
    }
    void swap(ContentPtr& other) noexcept {
      std::swap(obj, other.obj);
      std::swap(ops, other.ops);
    }

    bool canSave() const { return obj != nullptr && ops->save != nullptr; }
    // Throws std::logic_error when the object cannot be saved.
    void save(Tempest::ODevice& out) const {
      if(!canSave())
        throw std::logic_error("content cannot be saved");
      ops->save(obj, out);
    }
    // Empty when there is no object or its type has no display name.
    std::string displayName() const {
      return obj != nullptr && ops->displayName != nullptr ? ops->displayName(obj) : std::string();
    }
    // No object counts as empty; a type without the operation is empty only when absent.
    bool isEmpty() const { return obj == nullptr || (ops->isEmpty != nullptr && ops->isEmpty(obj)); }
    // False when either side is missing or the type cannot merge.
    bool mergeSet(size_t set, ContentPtr& src) {
      if(obj == nullptr || src.obj == nullptr || ops->mergeSet == nullptr)
        return false;
      ops->mergeSet(obj, set, src.obj);
      return true;
    }

  private:
    T*                obj = nullptr;
    const ContentOps* ops = nullptr;
};

namespace ContentOpsDetail {

template <class T>
const ContentOps* opsFor() {
  static const ContentOps ops = [] {
    ContentOps o;
    o.destroy = [](void* p) { delete static_cast<T*>(p); };
    if constexpr(requires(const T& t, Tempest::ODevice& out) { t.save(out); })
      o.save = [](const void* p, Tempest::ODevice& out) { static_cast<const T*>(p)->save(out); };
    if constexpr(requires(const T& t) {
                   { t.displayName() } -> std::convertible_to<std::string>;
                 })
      o.displayName = [](const void* p) -> std::string { return static_cast<const T*>(p)->displayName(); };
    if constexpr(requires(const T& t) {
                   { t.isEmpty() } -> std::convertible_to<bool>;
                 })
      o.isEmpty = [](const void* p) -> bool { return static_cast<const T*>(p)->isEmpty(); };
    if constexpr(requires(T & t, size_t i) { t.mergeSet(i, t); })
      o.mergeSet = [](void* d, size_t set, void* s) { static_cast<T*>(d)->mergeSet(set, *static_cast<T*>(s)); };
    return o;
  }();
  return &ops;
}

}

template <class T>
template <class... Args>
ContentPtr<T> ContentPtr<T>::make(Args&&... args) {
  static_assert(sizeof(T) > 0, "ContentPtr::make needs the complete type");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  return ContentPtr(owned.release(), ContentOpsDetail::opsFor<T>());
}

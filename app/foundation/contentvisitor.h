#pragma once

#include <functional>
#include <memory>
#include <type_traits>

// A borrowed, non-allocating reference to the function that a visit runs on one content
// field. `changed` is the flag of mode-3 visits (null in the other modes); a visitor that
// takes only the field ignores it.
class ContentVisitor {
  public:
    using Fn = void (*)(void* ctx, void* field, bool* changed);

    ContentVisitor() = default;
    ContentVisitor(void* ctx, Fn fn) : ctx(ctx), fn(fn) {}

    // f must outlive the visitor; it is called as f(T&) or f(T&, bool& changed).
    template <class T, class F>
    static ContentVisitor of(F& f) {
      return ContentVisitor(const_cast<void*>(static_cast<const void*>(std::addressof(f))),
                            [](void* c, void* field, bool* changed) {
                              F& fn = *static_cast<F*>(c);
                              T& t  = *static_cast<T*>(field);
                              if constexpr(std::is_invocable_v<F&, T&, bool&>) {
                                bool ignored = true;
                                fn(t, changed != nullptr ? *changed : ignored);
                              } else {
                                fn(t);
                              }
                            });
    }

    // Throws std::bad_function_call when empty.
    void operator()(void* field, bool* changed) const {
      if(fn == nullptr)
        throw std::bad_function_call();
      fn(ctx, field, changed);
    }

  private:
    void* ctx = nullptr;
    Fn    fn  = nullptr;
};

// The same for a visit of a paint mesh together with its baked mesh maps.
class PaintMeshVisitor {
  public:
    using Fn = void (*)(void* ctx, void* mesh, void* maps);

    PaintMeshVisitor() = default;
    PaintMeshVisitor(void* ctx, Fn fn) : ctx(ctx), fn(fn) {}

    template <class Mesh, class Maps, class F>
    static PaintMeshVisitor of(F& f) {
      return PaintMeshVisitor(const_cast<void*>(static_cast<const void*>(std::addressof(f))),
                              [](void* c, void* mesh, void* maps) {
                                (*static_cast<F*>(c))(*static_cast<Mesh*>(mesh), *static_cast<Maps*>(maps));
                              });
    }

    void operator()(void* mesh, void* maps) const {
      if(fn == nullptr)
        throw std::bad_function_call();
      fn(ctx, mesh, maps);
    }

  private:
    void* ctx = nullptr;
    Fn    fn  = nullptr;
};

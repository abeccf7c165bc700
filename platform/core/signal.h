#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tempest {

template <class Fn>
class Signal;

// A listener connection that ends itself: destroying it, or assigning another to it,
// disconnects the listener. It holds the signal's shared state weakly, so the signal may be
// destroyed first (the connection is then inert) and the two may go in either order. A
// listener may end its own or another's connection while the signal emits. Like the signal,
// it belongs to the thread that emits.
class ScopedConnection {
  public:
    ScopedConnection() = default;
    ScopedConnection(ScopedConnection&& other) noexcept : link(std::move(other.link)), id(other.id) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
      if(this != &other) {
        disconnect();
        link = std::move(other.link);
        id   = other.id;
      }
      return *this;
    }
    ScopedConnection(const ScopedConnection&)            = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { disconnect(); }

    void disconnect() {
      if(const std::shared_ptr<Link> l = link.lock())
        l->disconnect(id);
      link.reset();
    }

  private:
    struct Link {
        virtual ~Link()                    = default;
        virtual void disconnect(size_t id) = 0;
    };
    template <class Fn>
    friend class Signal;

    ScopedConnection(std::weak_ptr<Link> link, size_t id) : link(std::move(link)), id(id) {}

    std::weak_ptr<Link> link;
    size_t              id = 0;
};

// Observer list. Listeners run in connection order. An emission works on a snapshot, so a
// listener may connect or disconnect others, or destroy the emitter, while it runs:
// listeners disconnected during the emission are not called afterwards, and destroying the
// signal ends the emission after the running listener returns.
template <class... Args>
class Signal<void(Args...)> {
  public:
    using Id = size_t;

    Signal()                         = default;
    Signal(const Signal&)            = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { state->destroyed = true; }

    template <class F>
    Id connect(F&& fn) {
      auto slot = std::make_shared<Slot>();
      slot->id  = ++state->lastId;
      slot->fn  = std::forward<F>(fn);
      state->slots.push_back(std::move(slot));
      return state->lastId;
    }

    // The connection disconnects the listener when it is destroyed.
    template <class F>
    [[nodiscard]] ScopedConnection connectScoped(F&& fn) {
      const Id id = connect(std::forward<F>(fn));
      return ScopedConnection(state, id);
    }

    template <class T, class R, class... P>
    Id connect(T* obj, R (T::*method)(P...)) {
      Id id                      = connect([obj, method](Args... a) { (obj->*method)(a...); });
      state->slots.back()->owner = obj;
      return id;
    }

    void disconnect(Id id) { state->disconnect(id); }

    // Removes every listener connected through a member function of obj.
    void disconnect(const void* obj) {
      auto& v = state->slots;
      for(size_t i = 0; i < v.size();) {
        if(v[i]->owner == obj) {
          v[i]->active = false;
          v.erase(v.begin() + std::ptrdiff_t(i));
        } else {
          ++i;
        }
      }
    }

    void disconnectAll() {
      for(auto& s : state->slots)
        s->active = false;
      state->slots.clear();
    }

    size_t size() const { return state->slots.size(); }
    bool   empty() const { return state->slots.empty(); }

    void emit(Args... args) const {
      const std::shared_ptr<State> keep  = state;
      const auto                   slots = keep->slots;
      for(const auto& s : slots) {
        if(keep->destroyed)
          return;
        if(s->active)
          s->fn(args...);
      }
    }

    void operator()(Args... args) const { emit(args...); }

  private:
    struct Slot {
        Id                           id     = 0;
        const void*                  owner  = nullptr;
        bool                         active = true;
        std::function<void(Args...)> fn;
    };
    struct State : ScopedConnection::Link {
        std::vector<std::shared_ptr<Slot>> slots;
        Id                                 lastId    = 0;
        bool                               destroyed = false;

        void disconnect(Id id) override {
          for(size_t i = 0; i < slots.size(); ++i)
            if(slots[i]->id == id) {
              slots[i]->active = false;
              slots.erase(slots.begin() + std::ptrdiff_t(i));
              return;
            }
        }
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

}

// eng::Function<R(Args...)>: a copyable callable wrapper, what the engine and the game use for callbacks
// (tween hooks, delayed calls, button handlers, scene builders, event listeners).
//
// It behaves as a std::function for everything the code does with one (construct from any callable, copy,
// move, assign, compare with nullptr, call; calling an empty one throws std::bad_function_call, or aborts
// where exceptions are off), and costs less code per callable type: one invoker, plus a manager (copy,
// destroy) only for callables on the heap. A callable that is plain bytes (trivially copyable, as a lambda
// capturing pointers and numbers is) and fits four pointers lives in the wrapper, with no manager: copying it
// copies the bytes. Any other lives on the heap, so that moving a wrapper never runs the callable's code.
// There is no target() or target_type(), so no type information is kept either.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace eng {

namespace function_detail {

[[noreturn]] inline void BadCall() {
#if defined(__cpp_exceptions)
    throw std::bad_function_call();
#else
    std::abort();
#endif
}

// The bytes a callable lives in: in place when it is plain bytes and fits, else a pointer to it on the heap.
// Either way the wrapper moves by copying these bytes.
union Storage {
    void* heap;
    alignas(8) unsigned char local[4 * sizeof(void*)];
};

enum class Op { Copy, Destroy };

template <class F>
inline constexpr bool
    kLocal = sizeof(F) <= sizeof(Storage::local) &&
             alignof(F) <= 8 && std::is_trivially_copyable_v<F>&& std::is_trivially_destructible_v<F>;

template <class F>
F* Get(Storage& s) noexcept {
    if constexpr (kLocal<F>)
        return std::launder(reinterpret_cast<F*>(s.local));
    else
        return static_cast<F*>(s.heap);
}

// The manager of a callable on the heap. Copy: puts a copy of src's callable in dst. Destroy: ends src's.
template <class F>
void Manage(Op op, Storage* src, Storage* dst) {
    if (op == Op::Copy)
        dst->heap = new F(*Get<F>(*src));
    else
        delete Get<F>(*src);
}

} // namespace function_detail

template <class Sig>
class Function;

namespace function_detail {

// Wrappers that may hold nothing: one made from an empty one is empty too.
template <class T>
inline constexpr bool kWrapper = false;
template <class S>
inline constexpr bool kWrapper<std::function<S>> = true;
template <class S>
inline constexpr bool kWrapper<Function<S>> = true;

template <class T>
bool IsNull(const T& f) noexcept {
    if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>)
        return f == nullptr;
    else if constexpr (kWrapper<T>)
        return !f;
    else
        return false;
}

} // namespace function_detail

template <class R, class... Args>
class Function<R(Args...)> {
    using Storage = function_detail::Storage;
    using Op = function_detail::Op;

public:
    Function() noexcept = default;
    Function(std::nullptr_t) noexcept {}

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, Function> && std::is_invocable_r_v<R, D&, Args...>>>
    Function(F&& f) {
        if (function_detail::IsNull(f)) return;
        if constexpr (function_detail::kLocal<D>) {
            ::new (static_cast<void*>(_store.local)) D(std::forward<F>(f));
        } else {
            _store.heap = new D(std::forward<F>(f));
            _manage = &function_detail::Manage<D>;
        }
        _invoke = &Invoke<D>;
    }

    Function(const Function& o) : _invoke(o._invoke), _manage(o._manage) {
        if (_manage)
            _manage(Op::Copy, &o._store, &_store);
        else
            _store = o._store;
    }

    Function(Function&& o) noexcept { Take(o); }

    ~Function() { Reset(); }

    Function& operator=(const Function& o) {
        if (this != &o) Function(o).Swap(*this);
        return *this;
    }
    Function& operator=(Function&& o) noexcept {
        if (this != &o) {
            Reset();
            Take(o);
        }
        return *this;
    }
    Function& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, Function> && std::is_invocable_r_v<R, D&, Args...>>>
    Function& operator=(F&& f) {
        Function(std::forward<F>(f)).Swap(*this);
        return *this;
    }

    void Swap(Function& o) noexcept {
        if (this == &o) return;
        Function t(std::move(o));
        o = std::move(*this);
        *this = std::move(t);
    }
    friend void swap(Function& a, Function& b) noexcept { a.Swap(b); }

    explicit operator bool() const noexcept { return _invoke != nullptr; }
    friend bool operator==(const Function& f, std::nullptr_t) noexcept { return !f; }

    R operator()(Args... args) const {
        if (!_invoke) function_detail::BadCall();
        return _invoke(_store, std::forward<Args>(args)...);
    }

private:
    template <class D>
    static R Invoke(Storage& s, Args&&... args) {
        if constexpr (std::is_void_v<R>)
            std::invoke(*function_detail::Get<D>(s), std::forward<Args>(args)...);
        else
            return std::invoke(*function_detail::Get<D>(s), std::forward<Args>(args)...);
    }

    // Moves o's callable into this empty wrapper (its bytes, or its heap pointer) and leaves o empty.
    void Take(Function& o) noexcept {
        _store = o._store;
        _invoke = o._invoke;
        _manage = o._manage;
        o._invoke = nullptr;
        o._manage = nullptr;
    }

    void Reset() noexcept {
        if (_manage) _manage(Op::Destroy, &_store, nullptr);
        _invoke = nullptr;
        _manage = nullptr;
    }

    // The callable is not part of the wrapper's constness, as with std::function.
    mutable Storage _store{};
    R (*_invoke)(Storage&, Args&&...) = nullptr;
    void (*_manage)(Op, Storage*, Storage*) = nullptr;
};

} // namespace eng

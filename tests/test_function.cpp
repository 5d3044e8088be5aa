// eng::Function: the callback wrapper of the engine and the game.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/Function.h"

namespace {

// A callable that counts how many copies of it are alive, with a capture of N bytes (not plain bytes, so it
// lives on the heap whatever its size).
template <size_t N>
struct Counted {
    std::shared_ptr<int> alive;
    std::array<char, N> pad{};
    int add = 0;
    explicit Counted(std::shared_ptr<int> a, int n) : alive(std::move(a)), add(n) { ++*alive; }
    Counted(const Counted& o) : alive(o.alive), pad(o.pad), add(o.add) { ++*alive; }
    Counted(Counted&& o) noexcept : alive(o.alive), pad(o.pad), add(o.add) { ++*alive; }
    ~Counted() { --*alive; }
    int operator()(int x) const { return x + add; }
};

template <class C>
void CheckLifetimes() {
    auto alive = std::make_shared<int>(0);
    {
        eng::Function<int(int)> f = C(alive, 5);
        EXPECT_EQ(*alive, 1);
        EXPECT_EQ(f(1), 6);

        eng::Function<int(int)> copy = f;
        EXPECT_EQ(*alive, 2);
        EXPECT_EQ(copy(2), 7);
        EXPECT_EQ(f(2), 7);

        eng::Function<int(int)> moved = std::move(copy);
        EXPECT_EQ(*alive, 2);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved(3), 8);

        auto& same = f;
        f = same; // self-assignment keeps the callable
        EXPECT_EQ(*alive, 2);
        EXPECT_EQ(f(0), 5);
        f = std::move(same);
        EXPECT_EQ(*alive, 2);
        EXPECT_EQ(f(0), 5);

        f = C(alive, 10); // the old callable ends, the new one takes its place
        EXPECT_EQ(*alive, 2);
        EXPECT_EQ(f(0), 10);

        moved = f; // copy-assign over a live callable
        EXPECT_EQ(*alive, 2);
        EXPECT_EQ(moved(0), 10);

        swap(f, moved);
        f = nullptr;
        EXPECT_EQ(*alive, 1);
        EXPECT_TRUE(f == nullptr);
        moved = std::move(f); // an empty one moved in empties the target
        EXPECT_EQ(*alive, 0);
        EXPECT_FALSE(moved);
    }
    EXPECT_EQ(*alive, 0);
}

TEST(Function, CopiesMovesAndDestroysEachCallableOnce) {
    CheckLifetimes<Counted<1>>();
    CheckLifetimes<Counted<256>>();
}

TEST(Function, PlainCapturesInPlaceAndOnTheHeapMixInAssignments) {
    int a = 1, b = 2;
    eng::Function<int()> small = [&a, b] { return a * 10 + b; }; // in the wrapper
    std::array<int, 40> big{};
    big[39] = 7;
    eng::Function<int()> large = [big] { return big[39]; }; // on the heap: larger than the wrapper's bytes
    eng::Function<int()> copy = small;
    a = 3;
    EXPECT_EQ(small(), 32);
    EXPECT_EQ(copy(), 32);
    auto& self = small;
    small = self;
    small = std::move(self);
    EXPECT_EQ(small(), 32);

    auto alive = std::make_shared<int>(0);
    eng::Function<int()> f = [c = Counted<8>(alive, 5)] { return c(0); };
    f = small; // heap to in place: the counted callable ends
    EXPECT_EQ(*alive, 0);
    EXPECT_EQ(f(), 32);
    f = large; // in place to heap
    large = nullptr;
    EXPECT_EQ(f(), 7);
    eng::Function<int()> moved = std::move(f);
    EXPECT_FALSE(f);
    EXPECT_EQ(moved(), 7);
    moved = std::move(copy);
    EXPECT_EQ(moved(), 32);
}

int Twice(int x) {
    return 2 * x;
}

TEST(Function, EmptyWrappersAndNullTargets) {
    eng::Function<void()> empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_THROW(empty(), std::bad_function_call);

    int (*none)(int) = nullptr;
    eng::Function<int(int)> fromNull = none;
    EXPECT_FALSE(fromNull);
    eng::Function<int(int)> fromPointer = &Twice;
    ASSERT_TRUE(fromPointer);
    EXPECT_EQ(fromPointer(21), 42);

    // Empty wrappers of other kinds give empty ones, full ones full ones.
    EXPECT_FALSE(eng::Function<int(int)>(std::function<int(int)>()));
    EXPECT_FALSE(eng::Function<long(int)>(eng::Function<int(int)>()));
    const eng::Function<long(int)> widened = fromPointer;
    ASSERT_TRUE(widened);
    EXPECT_EQ(widened(4), 8);
    EXPECT_EQ(eng::Function<int(int)>(std::function<int(int)>(&Twice))(5), 10);
}

TEST(Function, ArgumentsAndResultsPassAsDeclared) {
    // References reach the callable as references; a value result converts; a void wrapper drops the result.
    eng::Function<void(std::string&)> append = [](std::string& s) { s += "!"; };
    std::string s = "go";
    append(s);
    EXPECT_EQ(s, "go!");

    eng::Function<std::unique_ptr<int>(std::unique_ptr<int>)> pass = [](std::unique_ptr<int> p) { return p; };
    auto p = pass(std::make_unique<int>(4));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, 4);

    eng::Function<double(int)> widen = [](int x) { return x / 2; };
    EXPECT_EQ(widen(5), 2.0);
    int calls = 0;
    eng::Function<void()> drop = [&calls] { return ++calls; };
    drop();
    EXPECT_EQ(calls, 1);

    struct Counter {
        int n = 0;
        int Bump(int by) { return n += by; }
    } counter;
    eng::Function<int(Counter&, int)> method = &Counter::Bump;
    EXPECT_EQ(method(counter, 3), 3);
}

TEST(Function, MutableCallableKeepsItsStateBetweenCallsAndCopiesSplit) {
    eng::Function<int()> next = [n = 0]() mutable { return ++n; };
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(next(), 2);
    eng::Function<int()> fork = next;
    EXPECT_EQ(fork(), 3);
    EXPECT_EQ(next(), 3);
}

} // namespace

// C++20 coroutine support on every toolchain we build with: emscripten's libc++ still ships the types under
// std::experimental, so alias them into one namespace.
#pragma once

#if defined(__EMSCRIPTEN__) && !__has_include(<coroutine>)
#include <experimental/coroutine>
namespace coro = std::experimental;
#else
#include <coroutine>
namespace coro = std;
#endif

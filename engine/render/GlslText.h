// Shader sources made small at compile time: the renderer's GLSL is written readably (indented, commented,
// spaced), and what the program holds, and the web download carries, is the same GLSL with the comments,
// the indentation and the spaces between tokens left out.
//
//   const char* kFs = eng::render::kGlsl<R"(#version 100 ...)">;
//
// The text compiled is token for token the source's, and on the same lines: every line break is kept, so a
// driver's compile log names the source's own line numbers. A space stays wherever removing it could join
// two tokens (two names or numbers, or two operator characters such as "- -"), and preprocessor lines keep
// every space inside them ("#define F (x)" is not "#define F(x)"), only their indentation goes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace eng::render {

namespace glsl_detail {

constexpr bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool IsOperatorChar(char c) {
    for (char op : std::string_view("+-*/%<>=!&|^~?:."))
        if (c == op) return true;
    return false;
}

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Whether a space between `a` and `b` keeps them apart as two tokens.
constexpr bool SpaceNeeded(char a, char b) {
    return (IsWordChar(a) && IsWordChar(b)) || (IsOperatorChar(a) && IsOperatorChar(b));
}

} // namespace glsl_detail

// Writes the small form of `src[0, n)` to `out` (when not null) and returns its length.
constexpr std::size_t MinifyGlsl(const char* src, std::size_t n, char* out) {
    using namespace glsl_detail;
    std::size_t length = 0;
    auto put = [&](char c) {
        if (out) out[length] = c;
        ++length;
    };
    std::size_t i = 0;
    while (i < n) {
        // One line: its indentation out, then its text.
        while (i < n && IsBlank(src[i])) ++i;
        const bool directive = i < n && src[i] == '#';
        bool pendingSpace = false;
        char last = '\0'; // the last character written on this line
        while (i < n && src[i] != '\n') {
            const char c = src[i];
            if (c == '/' && i + 1 < n && src[i + 1] == '/') {
                while (i < n && src[i] != '\n') ++i;
                break;
            }
            if (c == '/' && i + 1 < n && src[i + 1] == '*') {
                // A block comment reads as a space; the line breaks inside it stay.
                i += 2;
                while (i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/')) {
                    if (src[i] == '\n') {
                        put('\n');
                        last = '\0';
                        pendingSpace = false;
                    }
                    ++i;
                }
                i = i + 2 < n ? i + 2 : n;
                pendingSpace = last != '\0';
                continue;
            }
            if (IsBlank(c)) {
                pendingSpace = last != '\0';
                ++i;
                continue;
            }
            if (pendingSpace && (directive || SpaceNeeded(last, c))) put(' ');
            pendingSpace = false;
            put(c);
            last = c;
            ++i;
        }
        if (i < n) { // the line break
            put('\n');
            ++i;
        }
    }
    return length;
}

namespace glsl_detail {

template <std::size_t N>
struct Source {
    char text[N]{};
    consteval Source(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

template <Source S>
consteval auto Minified() {
    constexpr std::size_t length = MinifyGlsl(S.text, sizeof(S.text) - 1, nullptr);
    std::array<char, length + 1> out{};
    MinifyGlsl(S.text, sizeof(S.text) - 1, out.data());
    return out;
}

template <Source S>
inline constexpr auto kStorage = Minified<S>();

} // namespace glsl_detail

// The small form of the string literal `S`, made by the compiler; a null-terminated string.
template <glsl_detail::Source S>
inline constexpr const char* kGlsl = glsl_detail::kStorage<S>.data();

} // namespace eng::render

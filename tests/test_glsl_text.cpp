// The shaders' small form: the same tokens on the same lines, without comments, indentation and spaces.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/render/GlslText.h"

namespace {

std::string Minified(std::string_view src) {
    std::string out(eng::render::MinifyGlsl(src.data(), src.size(), nullptr), '\0');
    const size_t written = eng::render::MinifyGlsl(src.data(), src.size(), out.data());
    EXPECT_EQ(written, out.size()) << src;
    return out;
}

TEST(GlslText, KeepsTokensAndLinesDropsTheRest) {
    struct Case {
        const char* src;
        const char* want;
    };
    const Case cases[] = {
        {"    vec4 p = vec4(a_pos, 1.0);", "vec4 p=vec4(a_pos,1.0);"},
        {"float s = dot(a, bc) < 0.0 ? -1.0 : 1.0;", "float s=dot(a,bc)<0.0? -1.0:1.0;"},
        // Operators that would read as another token once joined.
        {"a - -b + +c", "a- -b+ +c"},
        {"x = y / *p", "x=y/ *p"},
        {"uniform\tmediump  float u;  ", "uniform mediump float u;"},
        // Preprocessor lines keep their inner spaces: without it the macro would take an argument.
        {"  #define F (x)  \n#ifdef GL_FRAGMENT_PRECISION_HIGH",
         "#define F (x)\n#ifdef GL_FRAGMENT_PRECISION_HIGH"},
        // Comments go; every line break stays, those inside a block comment too.
        {"a; // the note\nb;", "a;\nb;"},
        {"a /* one\n two */ b", "a\nb"},
        {"a /* x */ b", "a b"},
        {"x;\n\n    \n}\n", "x;\n\n\n}\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Minified(c.src), c.want) << c.src;
}

TEST(GlslText, CompilerMadeFormIsTheSame) {
    constexpr const char* made = eng::render::kGlsl<R"(#version 100
void main() {
    // colour
    gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0);
}
)">;
    EXPECT_STREQ(made, "#version 100\nvoid main(){\n\ngl_FragColor=vec4(1.0,0.5,0.0,1.0);\n}\n");
}

} // namespace

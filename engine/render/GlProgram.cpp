#include "engine/render/GlProgram.h"

#include "engine/Log.h"

#include <GLES2/gl2.h>

namespace eng::render {

namespace {

GLuint Compile(GLenum type, const std::string& source) {
    GLuint sh = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    return sh;
}

// The driver's message for a stage that did not compile, logged; false when it compiled.
bool CompileFailed(const std::string& program, GLenum type, GLuint shader) {
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return false;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    Log::Error("Shader \"" + program + "\" (" + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
               ") does not compile: " + log);
    return true;
}

} // namespace

GlProgram::~GlProgram() {
    Release();
}

void GlProgram::Release() {
    if (_id) glDeleteProgram(_id);
    _id = 0;
    _uniforms.clear();
}

bool GlProgram::Build(const std::string& name, const std::string& vs, const std::string& fs,
                      const std::vector<std::pair<unsigned, const char*>>& attributes) {
    Release();
    _name = name;
    // Both stages are compiled and the program linked before anything is asked of the driver: each question
    // waits for the work before it (in a browser, a round trip to its GPU process), so one is asked when the
    // program links, and the stages only when it does not.
    GLuint v = Compile(GL_VERTEX_SHADER, vs);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    for (const auto& [loc, attr] : attributes) glBindAttribLocation(p, loc, attr);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok && !CompileFailed(name, GL_VERTEX_SHADER, v) && !CompileFailed(name, GL_FRAGMENT_SHADER, f)) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        Log::Error("Shader \"" + name + "\" does not link: " + log);
    }
    glDeleteShader(v);
    glDeleteShader(f);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    _id = p;
    return true;
}

void GlProgram::Use() const {
    glUseProgram(_id);
}

int GlProgram::Uniform(const char* name) {
    auto it = _uniforms.find(name);
    if (it != _uniforms.end()) return it->second;
    int loc = glGetUniformLocation(_id, name);
    _uniforms.emplace(name, loc);
    return loc;
}

} // namespace eng::render

#include "engine/render/GlProgram.h"

#include "engine/Log.h"

#include <GLES2/gl2.h>

namespace eng::render {

namespace {

GLuint Compile(const std::string& program, GLenum type, const std::string& source) {
    GLuint sh = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(sh, sizeof log - 1, nullptr, log);
        Log::Error("Shader \"" + program + "\" (" + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                   ") does not compile: " + log);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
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
    GLuint v = Compile(name, GL_VERTEX_SHADER, vs);
    GLuint f = v ? Compile(name, GL_FRAGMENT_SHADER, fs) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    for (const auto& [loc, attr] : attributes) glBindAttribLocation(p, loc, attr);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        Log::Error("Shader \"" + name + "\" does not link: " + log);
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

// A linked GLSL ES 1.00 program with fixed attribute locations and cached uniform locations.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng::render {

class GlProgram {
public:
    GlProgram() = default;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    ~GlProgram();

    // Compiles and links; attributes are bound to the locations given. Logs the driver's message and returns
    // false when a stage fails.
    bool Build(const std::string& name, const std::string& vertexSource, const std::string& fragmentSource,
               const std::vector<std::pair<unsigned, const char*>>& attributes);
    void Release();
    void Use() const;
    int Uniform(const char* name); // -1 when the program has no such active uniform
    unsigned Id() const { return _id; }

private:
    unsigned _id = 0;
    std::string _name;
    std::unordered_map<std::string, int> _uniforms;
};

} // namespace eng::render

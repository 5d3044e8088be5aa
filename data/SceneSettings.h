// The scene's designer values (scene.json), read by dotted path such as "camera.fov" or
// "tutorial.moveArray[0]". A value that is missing or of the wrong kind throws data::ContentError naming the
// file, the path and what was expected; the *Or variants give the fallback only when the value is absent
// (missing or null) and still throw for a value of the wrong kind.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Math.h"

class SceneSettings {
public:
    // An empty set of values, named "scene.json" in messages.
    SceneSettings();
    // `root` must be a JSON object; `file` names it in messages.
    SceneSettings(const nlohmann::json& root, std::string file);

    const std::string& File() const { return _file; }
    const nlohmann::json& Root() const { return *_root; }

    // Present and not null.
    bool Has(std::string_view path) const;

    float Float(std::string_view path) const;
    int Int(std::string_view path) const;
    bool Bool(std::string_view path) const;
    std::string String(std::string_view path) const;
    eng::Color Color(std::string_view path) const;              // "#rrggbb" or "#rrggbbaa"
    eng::Vec2 Vec2(std::string_view path) const;                // [x, y]
    eng::Vec3 Vec3(std::string_view path) const;                // [x, y, z]
    std::vector<eng::Vec2i> Cells(std::string_view path) const; // [[x, y], ...] of integers
    std::vector<std::string> Strings(std::string_view path) const;

    float FloatOr(std::string_view path, float fallback) const;
    int IntOr(std::string_view path, int fallback) const;
    bool BoolOr(std::string_view path, bool fallback) const;
    std::string StringOr(std::string_view path, std::string fallback) const;
    eng::Color ColorOr(std::string_view path, eng::Color fallback) const;
    eng::Vec2 Vec2Or(std::string_view path, eng::Vec2 fallback) const;
    eng::Vec3 Vec3Or(std::string_view path, eng::Vec3 fallback) const;
    std::vector<eng::Vec2i> CellsOr(std::string_view path, std::vector<eng::Vec2i> fallback) const;
    std::vector<std::string> StringsOr(std::string_view path, std::vector<std::string> fallback) const;

private:
    // The value at `path`, or null when it is missing. Throws std::invalid_argument for a malformed path.
    const nlohmann::json* Find(std::string_view path) const;

    std::shared_ptr<const nlohmann::json> _root;
    std::string _file;
};

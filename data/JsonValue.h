// A read-only view of one value inside a parsed content file that knows where it sits (file and JSON path),
// so that every complaint about the value names both.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace data {

// Which members of which objects of one parsed file the loader asked for. Every view made from a file's root
// with a log notes each member it is asked for, present or not; once the file is loaded, `RefuseUnread`
// refuses any member never asked for, so that a key is known exactly when the loader reads it.
class JsonReadLog {
public:
    void Asked(const nlohmann::json* object, std::string_view key);
    // Takes the object as it stands: its members are not checked (free-form data).
    void AcceptAll(const nlohmann::json* object) { _acceptAll.insert(object); }

    // Throws ContentError for the first member of `root` (depth first, keys in order) that was never asked
    // for: "<file>: <path>: unknown key (did you mean <nearest>?)", or the keys that are known there.
    void RefuseUnread(const nlohmann::json& root, const std::string& file) const;

private:
    void Check(const nlohmann::json& value, const std::string& file, const std::string& path) const;

    std::map<const nlohmann::json*, std::set<std::string, std::less<>>> _asked;
    std::set<const nlohmann::json*> _acceptAll;
};

class JsonValue {
public:
    // `value` may be null: the value is missing. The view does not own the JSON, which must outlive it.
    // With a log, the view and every view taken from it note the members they are asked for.
    JsonValue(const nlohmann::json* value, std::string file, std::string path,
              std::shared_ptr<JsonReadLog> log = nullptr);

    bool Exists() const { return _value != nullptr; }
    // Missing, or present as JSON null.
    bool IsAbsent() const;
    const nlohmann::json* Raw() const { return _value; }
    const std::string& File() const { return _file; }
    const std::string& Path() const { return _path; }

    // A member; missing when absent or when this value is not an object.
    JsonValue operator[](std::string_view key) const;
    // An element; missing when out of range or when this value is not an array.
    JsonValue operator[](std::size_t index) const;

    // "<file>: <path>: expected <expected>, found <what is there>"; a missing member whose object holds a
    // key spelt nearly like it adds "(is \"<key>\" meant to be <member>?)".
    [[noreturn]] void Fail(std::string_view expected) const;
    // "<file>: <path>: <text>".
    [[noreturn]] void FailWith(std::string_view text) const;

    // Typed reads: each fails with "expected <expected>" when the value is missing or of another kind.
    void RequireObject(std::string_view expected) const;
    std::size_t RequireArray(std::string_view expected) const; // the element count
    double Number(std::string_view expected) const;            // finite
    float Float(std::string_view expected) const;              // finite as a float too
    int Int(std::string_view expected) const;                  // an integral number within 32 bits
    std::string String(std::string_view expected) const;
    bool Bool(std::string_view expected) const;

    // Marks this object as free-form: its members are not refused as unknown.
    void AcceptAllMembers() const;

    // How the value reads in a message: nothing, null, true, 12.5, "text", an object, an array of 3 ...
    std::string Describe() const;

private:
    const nlohmann::json* _value;
    std::string _file;
    std::string _path;
    std::shared_ptr<JsonReadLog> _log;
    // For a member: the object it was looked up in, and its key.
    const nlohmann::json* _parent = nullptr;
    std::string _key;
};

} // namespace data

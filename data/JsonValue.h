// A read-only view of one value inside a parsed content file that knows where it sits (file and JSON path),
// so that every complaint about the value names both.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace data {

// Which members of which objects of one parsed file the loader asked for. Every view made from a file's root
// with a log notes each member it is asked for, present or not; once the file is loaded, `RefuseUnread`
// refuses any member never asked for, so that a key is known exactly when the loader reads it.
class JsonReadLog {
public:
    // `member` is what `object` holds under `key`, or null when it has no such member.
    void Asked(const nlohmann::json* object, std::string_view key, const nlohmann::json* member);
    // Takes the object as it stands: its members are not checked (free-form data).
    void AcceptAll(const nlohmann::json* object) { _acceptAll.insert(object); }

    // Throws ContentError for the first member of `root` (depth first, keys in order) that was never asked
    // for: "<file>: <path>: unknown key (did you mean <nearest>?)", or the keys that are known there.
    void RefuseUnread(const nlohmann::json& root, const std::string& file);

private:
    struct Step; // one step of the path to a value, kept on the stack while the tree is walked
    void Check(const nlohmann::json& value, const std::string& file, const Step* at) const;
    // Every key asked of `object`, present or not, in order.
    std::vector<std::string> Known(const nlohmann::json& object) const;

    // The members found (sorted before the check), and per object the keys asked for that it does not hold.
    std::vector<const nlohmann::json*> _read;
    std::map<const nlohmann::json*, std::vector<std::string>> _absent;
    std::set<const nlohmann::json*> _acceptAll;
};

// A view is cheap to take: it holds pointers into the parsed file and shares the file's name; its JSON path
// is worked out only when a message needs it.
class JsonValue {
public:
    // `value` may be null: the value is missing. The view does not own the JSON, which must outlive it.
    // `path` is where `value` sits in its file; views taken from this one extend it.
    // With a log, the view and every view taken from it note the members they are asked for.
    JsonValue(const nlohmann::json* value, std::string file, std::string path,
              std::shared_ptr<JsonReadLog> log = nullptr);

    bool Exists() const { return _value != nullptr; }
    // Missing, or present as JSON null.
    bool IsAbsent() const;
    const nlohmann::json* Raw() const { return _value; }
    const std::string& File() const { return _source->file; }
    // The JSON path of the value in its file, such as buildings[2].target.
    std::string Path() const;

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
    // What all views of one file (or of one value made with a path) share.
    struct Source {
        std::string file;
        std::string path;           // the path of `root`
        const nlohmann::json* root; // the value the first view was made for (may be null)
        std::shared_ptr<JsonReadLog> log;
    };
    JsonValue(const nlohmann::json* value, std::shared_ptr<const Source> source) noexcept
        : _value(value), _source(std::move(source)) {}
    // The path of a value found under the source's root; false when it is not there.
    bool PathTo(const nlohmann::json* target, std::string& path) const;

    const nlohmann::json* _value;
    std::shared_ptr<const Source> _source;
    // A missing value taken from a present object or array: that container, and the member's key or the
    // element's index.
    const nlohmann::json* _parent = nullptr;
    std::string _key;
    std::size_t _index = 0;
    bool _element = false;
    // A value taken from a missing one: its whole path, made when it was taken (the rare case).
    std::string _fixedPath;
    bool _fixed = false;
};

} // namespace data

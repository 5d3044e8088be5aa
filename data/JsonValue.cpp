/*
 * Gives checked, typed access to a parsed JSON document and turns a mismatch into an error naming
 * the file and the value's path. Views hold raw pointers into the document, so it must stay alive
 * and unchanged while they are used. Paths are normally found by searching from the root when a
 * message needs one. With a log attached, keys asked of an object are recorded, and once reading
 * is finished RefuseUnread walks the document and rejects the first key that was not asked for.
 */
#include "data/JsonValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/ContentError.h"
#include "data/NearestName.h"

namespace data {

namespace {

constexpr std::size_t kMaxShownText = 48;

// Gives one line, with invalid UTF-8 replaced; the library's default handler would throw while an
// error message is being built.
std::string Dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "a" then "a.b", "a[2]": a member's key joins the path with a dot, except at the top.
void AppendKey(std::string& path, std::string_view key) {
    if (!path.empty()) path += '.';
    path += key;
}

void AppendIndex(std::string& path, std::size_t index) {
    path += '[';
    path += std::to_string(index);
    path += ']';
}

} // namespace

// A member that exists is remembered by address, so the same key in two objects stays distinct;
// repeats do not harm the later search. A missing one has no address, so its name is kept once
// under the object, to be offered as an expected key.
void JsonReadLog::Asked(const nlohmann::json* object, std::string_view key, const nlohmann::json* member) {
    if (member != nullptr) {
        _read.push_back(member);
        return;
    }
    auto& keys = _absent[object];
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
}

// A link to the level above, living on the stack of Check's recursion, so path text is built only
// when a key is refused.
struct JsonReadLog::Step {
    const Step* up;
    std::string_view key; // a member's key, or empty for an element
    std::size_t index;
    bool element;

    std::string Path() const {
        std::string path = up ? up->Path() : std::string();
        if (element)
            AppendIndex(path, index);
        else
            AppendKey(path, key);
        return path;
    }
};

void JsonReadLog::RefuseUnread(const nlohmann::json& root, const std::string& file) {
    // Known and Check use binary search, so the sort must come first; a later Asked could break
    // the order.
    std::sort(_read.begin(), _read.end());
    Check(root, file, nullptr);
}

// Collects the keys that were asked of this object, found or not, which is what a message can
// suggest from.
std::vector<std::string> JsonReadLog::Known(const nlohmann::json& object) const {
    std::vector<std::string> known;
    for (const auto& [key, member] : object.items())
        if (std::binary_search(_read.begin(), _read.end(), &member)) known.push_back(key);
    if (auto absent = _absent.find(&object); absent != _absent.end())
        known.insert(known.end(), absent->second.begin(), absent->second.end());
    std::sort(known.begin(), known.end());
    return known;
}

void JsonReadLog::Check(const nlohmann::json& value, const std::string& file, const Step* at) const {
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            const Step step{at, {}, i, true};
            Check(value[i], file, &step);
        }
        return;
    }
    // An object marked to accept all its members ends the walk here, so nothing beneath it is
    // checked either.
    if (!value.is_object() || _acceptAll.count(&value) != 0) return;
    for (const auto& [key, member] : value.items()) {
        const Step step{at, key, 0, false};
        if (!std::binary_search(_read.begin(), _read.end(), &member)) {
            const std::vector<std::string> known = Known(value);
            std::string text = "unknown key";
            std::string nearest = NearestName(key, known);
            if (!nearest.empty()) {
                text += " (did you mean " + nearest + "?)";
            } else if (known.empty()) {
                text += "; this object takes no keys";
            } else {
                text += "; expected one of ";
                for (std::size_t i = 0; i < known.size(); ++i) text += (i == 0 ? "" : ", ") + known[i];
            }
            Raise(file, step.Path(), text);
        }
        Check(member, file, &step);
    }
}

JsonValue::JsonValue(const nlohmann::json* value, std::string file, std::string path,
                     std::shared_ptr<JsonReadLog> log)
    : _value(value), _source(std::make_shared<const Source>(
                         Source{std::move(file), std::move(path), value, std::move(log)})) {}

void JsonValue::AcceptAllMembers() const {
    if (_source->log && _value != nullptr) _source->log->AcceptAll(_value);
}

// An explicit null counts as absent here, while Describe still tells it from a missing value.
bool JsonValue::IsAbsent() const {
    return _value == nullptr || _value->is_null();
}

JsonValue JsonValue::operator[](std::string_view key) const {
    const nlohmann::json* child = nullptr;
    if (_value != nullptr && _value->is_object()) {
        auto it = _value->find(key);
        if (it != _value->end()) child = &*it;
        if (_source->log) _source->log->Asked(_value, key, child);
    }
    JsonValue member(child, _source);
    if (child != nullptr) return member;
    member._key = std::string(key);
    // A missing member keeps its parent and key, so Path can search for the parent. Below a
    // missing value there is no node to search for, so the path is fixed now: with "a" missing at
    // the top, ["a"]["b"] stores "a.b".
    if (_value != nullptr) {
        member._parent = _value;
    } else {
        member._fixed = true;
        member._fixedPath = Path();
        AppendKey(member._fixedPath, key);
    }
    return member;
}

// An index past the end, or a value that is not an array, gives a missing element instead of an
// error; a typed read of it then fails with its path.
JsonValue JsonValue::operator[](std::size_t index) const {
    const nlohmann::json* child = nullptr;
    if (_value != nullptr && _value->is_array() && index < _value->size()) child = &(*_value)[index];
    JsonValue element(child, _source);
    if (child != nullptr) return element;
    element._element = true;
    element._index = index;
    if (_value != nullptr) {
        element._parent = _value;
    } else {
        element._fixed = true;
        element._fixedPath = Path();
        AppendIndex(element._fixedPath, index);
    }
    return element;
}

// Matches nodes by address, so equal values elsewhere are not confused. For the second element in
// {"a":{"b":[1,2]}} the path grows to "a.b[0]", is cut back to "a.b" and ends as "a.b[1]". Without
// a match, path is left as the source path.
bool JsonValue::PathTo(const nlohmann::json* target, std::string& path) const {
    // Depth first from the root, extending `path` on the way down and cutting it back on the way up.
    struct Walk {
        const nlohmann::json* target;
        std::string& path;
        bool operator()(const nlohmann::json& node) const {
            if (&node == target) return true;
            const std::size_t length = path.size();
            if (node.is_object()) {
                for (const auto& [key, member] : node.items()) {
                    AppendKey(path, key);
                    if ((*this)(member)) return true;
                    path.resize(length);
                }
            } else if (node.is_array()) {
                for (std::size_t i = 0; i < node.size(); ++i) {
                    AppendIndex(path, i);
                    if ((*this)(node[i])) return true;
                    path.resize(length);
                }
            }
            return false;
        }
    };
    path = _source->path;
    return _source->root != nullptr && Walk{target, path}(*_source->root);
}

std::string JsonValue::Path() const {
    if (_fixed) return _fixedPath;
    std::string path;
    if (_value != nullptr) {
        PathTo(_value, path);
        return path;
    }
    if (_parent == nullptr) return _source->path; // a view made for a missing value
    PathTo(_parent, path);
    if (_element)
        AppendIndex(path, _index);
    else
        AppendKey(path, _key);
    return path;
}

void JsonValue::Fail(std::string_view expected) const {
    std::string text = "expected ";
    text += expected;
    text += ", found ";
    text += Describe();
    // The wanted key may be there under a misspelling, so look for a sibling key whose nearest
    // name is the wanted one.
    if (_value == nullptr && _parent != nullptr && _parent->is_object()) {
        const std::vector<std::string> wanted{_key};
        for (const auto& [key, member] : _parent->items()) {
            if (key != _key && NearestName(key, wanted) == _key) {
                text += " (is \"" + key + "\" meant to be " + _key + "?)";
                break;
            }
        }
    }
    FailWith(text);
}

void JsonValue::FailWith(std::string_view text) const {
    Raise(File(), Path(), text);
}

void JsonValue::RequireObject(std::string_view expected) const {
    if (_value == nullptr || !_value->is_object()) Fail(expected);
}

std::size_t JsonValue::RequireArray(std::string_view expected) const {
    // Relies on Fail not returning, as the typed readers below do: the next line dereferences
    // _value.
    if (_value == nullptr || !_value->is_array()) Fail(expected);
    return _value->size();
}

double JsonValue::Number(std::string_view expected) const {
    if (_value == nullptr || !_value->is_number()) Fail(expected);
    double number = _value->get<double>();
    if (!std::isfinite(number)) Fail(expected);
    return number;
}

float JsonValue::Float(std::string_view expected) const {
    double number = Number(expected);
    // Compared as a double first, because converting a value outside float's range is undefined;
    // 1e39 is refused here.
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) Fail(expected);
    return static_cast<float>(number);
}

int JsonValue::Int(std::string_view expected) const {
    if (_value == nullptr || !_value->is_number()) Fail(expected);
    // Unsigned goes first because is_number_integer is also true for it, and a value above the
    // int64 range would not survive being read as signed. So 2147483648 is refused here, while -5
    // falls to the next branch.
    if (_value->is_number_unsigned()) {
        auto n = _value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) Fail(expected);
        return static_cast<int>(n);
    }
    if (_value->is_number_integer()) {
        auto n = _value->get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            Fail(expected);
        return static_cast<int>(n);
    }
    // A float that holds a whole number (9.0) is taken as that integer.
    double d = _value->get<double>();
    // The floor test refuses 9.5, and the range tests come before the cast, which is undefined for
    // a value that does not fit.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max())
        Fail(expected);
    return static_cast<int>(d);
}

std::string JsonValue::String(std::string_view expected) const {
    if (_value == nullptr || !_value->is_string()) Fail(expected);
    return _value->get<std::string>();
}

bool JsonValue::Bool(std::string_view expected) const {
    if (_value == nullptr || !_value->is_boolean()) Fail(expected);
    return _value->get<bool>();
}

std::string JsonValue::Describe() const {
    if (_value == nullptr) return "nothing";
    const nlohmann::json& v = *_value;
    if (v.is_object()) return v.empty() ? "an empty object" : "an object";
    if (v.is_array()) {
        if (v.empty()) return "an empty array";
        return v.size() == 1 ? "an array of 1 value" : "an array of " + std::to_string(v.size()) + " values";
    }
    std::string text = Dump(v);
    // The limit counts bytes of the dumped text, a string's quotes included. If index 48 holds the
    // second byte of a two-byte character, cut steps back to 47 and the whole character is
    // dropped.
    if (text.size() > kMaxShownText) {
        // Cut on a character boundary so the message stays valid UTF-8.
        std::size_t cut = kMaxShownText;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return text;
}

} // namespace data

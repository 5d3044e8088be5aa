#include "data/JsonValue.h"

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

std::string Dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void JsonReadLog::Asked(const nlohmann::json* object, std::string_view key) {
    auto& keys = _asked[object];
    if (keys.find(key) == keys.end()) keys.emplace(key);
}

void JsonReadLog::RefuseUnread(const nlohmann::json& root, const std::string& file) const {
    Check(root, file, "");
}

void JsonReadLog::Check(const nlohmann::json& value, const std::string& file, const std::string& path) const {
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            Check(value[i], file, path + "[" + std::to_string(i) + "]");
        return;
    }
    if (!value.is_object() || _acceptAll.count(&value) != 0) return;
    auto asked = _asked.find(&value);
    for (const auto& [key, member] : value.items()) {
        std::string memberPath = path.empty() ? key : path + "." + key;
        if (asked == _asked.end() || asked->second.find(key) == asked->second.end()) {
            std::vector<std::string> known;
            if (asked != _asked.end()) known.assign(asked->second.begin(), asked->second.end());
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
            Raise(file, memberPath, text);
        }
        Check(member, file, memberPath);
    }
}

JsonValue::JsonValue(const nlohmann::json* value, std::string file, std::string path,
                     std::shared_ptr<JsonReadLog> log)
    : _value(value), _file(std::move(file)), _path(std::move(path)), _log(std::move(log)) {}

void JsonValue::AcceptAllMembers() const {
    if (_log && _value != nullptr) _log->AcceptAll(_value);
}

bool JsonValue::IsAbsent() const {
    return _value == nullptr || _value->is_null();
}

JsonValue JsonValue::operator[](std::string_view key) const {
    std::string path = _path.empty() ? std::string(key) : _path + "." + std::string(key);
    const nlohmann::json* child = nullptr;
    if (_value != nullptr && _value->is_object()) {
        if (_log) _log->Asked(_value, key);
        auto it = _value->find(key);
        if (it != _value->end()) child = &*it;
    }
    JsonValue member(child, _file, std::move(path), _log);
    member._parent = _value;
    member._key = std::string(key);
    return member;
}

JsonValue JsonValue::operator[](std::size_t index) const {
    std::string path = _path + "[" + std::to_string(index) + "]";
    const nlohmann::json* child = nullptr;
    if (_value != nullptr && _value->is_array() && index < _value->size()) child = &(*_value)[index];
    return JsonValue(child, _file, std::move(path), _log);
}

void JsonValue::Fail(std::string_view expected) const {
    std::string text = "expected ";
    text += expected;
    text += ", found ";
    text += Describe();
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
    Raise(_file, _path, text);
}

void JsonValue::RequireObject(std::string_view expected) const {
    if (_value == nullptr || !_value->is_object()) Fail(expected);
}

std::size_t JsonValue::RequireArray(std::string_view expected) const {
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
    if (std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) Fail(expected);
    return static_cast<float>(number);
}

int JsonValue::Int(std::string_view expected) const {
    if (_value == nullptr || !_value->is_number()) Fail(expected);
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
    if (text.size() > kMaxShownText) {
        // Cut on a character boundary so the message stays valid UTF-8.
        std::size_t cut = kMaxShownText;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return text;
}

} // namespace data

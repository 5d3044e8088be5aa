// The text format of the preferences file: one JSON object whose values are 32-bit integers,
// e.g. {"Level": 7, "Tutorial": 1}. The reader is strict: anything else is reported, never guessed at.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace eng {

struct PrefsJsonResult {
    bool ok = false;
    std::map<std::string, int> values;
    // When not ok: the 1-based line where the fault was found, and what was expected there.
    int line = 0;
    std::string error;
};

PrefsJsonResult ParsePrefsJson(std::string_view text);

// One line, keys in order, ending with a newline: {"Level": 7, "Tutorial": 1}
std::string FormatPrefsJson(const std::map<std::string, int>& values);

// Appends `text` as a JSON string literal (quotes included). Quotes, backslashes and control characters
// are escaped; bytes that are not valid UTF-8 become U+FFFD, so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace eng

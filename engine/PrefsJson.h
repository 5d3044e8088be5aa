// The text format of the preferences file: one JSON object whose values are 32-bit integers,
// e.g. {"Level": 7, "Tutorial": 1}. The reader is strict: anything else is reported, never guessed at.
//
// A file that is a JSON object but holds a bad value (a text, a fraction, a number beyond 32 bits, a key
// given twice) still reads: every good key is kept and only the bad ones are set aside, each with its fault.
// A key given twice is set aside whole, since neither of its values can be trusted over the other.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct PrefsJsonResult {
    // The text is a JSON object (possibly with bad values, see below).
    bool ok = false;
    std::map<std::string, int> values;
    // When not ok: the 1-based line where the fault was found, and what was expected there.
    int line = 0;
    std::string error;
    // When ok: the keys set aside, in the order found, and one fault for each ("line 2: expected an integer
    // for \"Level\"").
    std::vector<std::string> setAside;
    std::vector<std::string> faults;
};

PrefsJsonResult ParsePrefsJson(std::string_view text);

// One line, keys in order, ending with a newline: {"Level": 7, "Tutorial": 1}
std::string FormatPrefsJson(const std::map<std::string, int>& values);

// Appends `text` as a JSON string literal (quotes included). Quotes, backslashes and control characters
// are escaped; bytes that are not valid UTF-8 become U+FFFD, so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace eng

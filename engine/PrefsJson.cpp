/*
 * Reads the preferences text into a map of integers and writes such a map back as one line. The
 * reader goes forward through the text with a position and a line count, and steps back over a
 * value that is not a 32-bit integer: if that value is still JSON its key is set aside and reading
 * goes on, otherwise the whole text is refused with one line and one message. The writer's string
 * escaping also quotes keys in the messages. Reader and writer share one UTF-8 check.
 */
#include "engine/PrefsJson.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace eng {

namespace {

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when the bytes there are not one
// (overlong forms, surrogates and code points above U+10FFFF are not well formed).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t n = 0;
    // These bound the second byte only; later bytes are held to 0x80..0xBF below. A few lead bytes
    // narrow them: after E0 the second byte starts at A0, so the overlong E0 80 80 gives 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c == 0xE0) {
        n = 3;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        n = 3;
    } else if (c == 0xED) {
        n = 3;
        // ED A0 80 would be U+D800, the first surrogate, so the second byte stops at 9F.
        hi = 0x9F;
    } else if (c == 0xF0) {
        n = 4;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        n = 4;
    } else if (c == 0xF4) {
        n = 4;
        // F4 90 80 80 would be U+110000, one past the last code point.
        hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text would be read
    // past it.
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

// The code point must be at most U+10FFFF and no surrogate; ParseKey makes sure of that. U+00E9
// takes the two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Quoted(const std::string& key) {
    std::string out;
    AppendJsonString(out, key);
    return out;
}

class Parser {
public:
    explicit Parser(std::string_view text) : _t(text) {}

    PrefsJsonResult Run() {
        PrefsJsonResult result;
        if (ParseObject(result.values)) {
            result.ok = true;
            // A repeated key was stored at its first showing, before the second was seen, so it
            // has to come out again here: {"A": 1, "A": 2} leaves no A at all.
            for (const std::string& key : _setAside) result.values.erase(key);
            result.setAside = std::move(_setAside);
            result.faults = std::move(_faults);
        } else {
            result.values.clear();
            result.line = _errorLine;
            result.error = _error;
        }
        return result;
    }

private:
    bool AtEnd() const { return _i >= _t.size(); }
    bool At(char c) const { return !AtEnd() && _t[_i] == c; }

    bool Fail(std::string error) {
        _error = std::move(error);
        _errorLine = _line;
        return false;
    }

    void SkipSpace() {
        for (; !AtEnd(); ++_i) {
            char c = _t[_i];
            if (c == '\n') {
                // Newlines are counted here alone. That is enough, since ParseKey refuses a raw
                // newline inside a string and no number or literal holds one.
                ++_line;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                break;
            }
        }
    }

    bool ParseObject(std::map<std::string, int>& values) {
        SkipSpace();
        if (AtEnd() && _i == 0) return Fail("the file is empty; expected a JSON object starting with '{'");
        if (!At('{')) return Fail("expected a JSON object starting with '{'");
        ++_i;
        SkipSpace();
        if (At('}')) {
            ++_i;
        } else {
            while (true) {
                if (!At('"')) return Fail("expected a key in double quotes");
                std::string key;
                if (!ParseKey(key)) return false;
                const int keyLine = _line;
                // Asked before the value is stored, or each key would find itself. The set-aside
                // list counts too: in {"A": 1.5, "A": 2} the first A never reached the map, yet
                // the 2 must not be kept.
                const bool twice = values.count(key) != 0 || IsSetAside(key);
                SkipSpace();
                if (!At(':')) return Fail("expected ':' after the key " + Quoted(key));
                ++_i;
                SkipSpace();
                const size_t start = _i;
                const int startLine = _line;
                int value = 0;
                // For 1.5 ParseInt stops at the point and fails; SkipValue then passes the whole
                // 1.5 and a comma or brace follows, so only this key is lost. For 07 SkipValue
                // takes the 0, EndsValue meets the 7, and the file is damaged.
                if (!ParseInt(key, value)) {
                    // A value that is JSON but not a 32-bit integer is set aside; anything else is damage.
                    std::string error = _error;
                    _i = start;
                    _line = startLine;
                    if (!SkipValue(0) || !EndsValue()) {
                        // ParseInt fails again on the same text and so puts back the message that
                        // names the key, where SkipValue may have left one about a string inside
                        // the value.
                        _i = start;
                        _line = startLine;
                        return ParseInt(key, value);
                    }
                    SetAside(key, startLine, error);
                } else if (!twice) {
                    values.emplace(key, value);
                }
                // One key can add several faults but is listed once: {"A": "x", "A": "y"} gives
                // one for each text and one for the repeat.
                if (twice) SetAside(key, keyLine, "the key " + Quoted(key) + " appears twice");
                SkipSpace();
                if (At(',')) {
                    ++_i;
                    // Back at the top a quote is required, so a comma before the closing brace, as
                    // in {"A": 1,}, is damage.
                    SkipSpace();
                    continue;
                }
                if (At('}')) {
                    ++_i;
                    break;
                }
                return Fail("expected ',' or '}' after the value for " + Quoted(key));
            }
        }
        SkipSpace();
        if (!AtEnd()) return Fail("unexpected text after the closing '}'");
        return true;
    }

    bool IsSetAside(const std::string& key) const {
        for (const std::string& k : _setAside)
            if (k == key) return true;
        return false;
    }

    void SetAside(const std::string& key, int line, const std::string& error) {
        _faults.push_back("line " + std::to_string(line) + ": " + error);
        if (!IsSetAside(key)) _setAside.push_back(key);
    }

    // After a skipped value: only ',' or '}' may follow, or the value was not one after all (07, -).
    bool EndsValue() {
        size_t at = _i;
        int line = _line;
        SkipSpace();
        bool ok = At(',') || At('}');
        // This only looks ahead; ParseObject skips the same space itself, and a newline crossed
        // twice would count twice unless the line goes back too.
        _i = at;
        _line = line;
        return ok;
    }

    bool Literal(std::string_view word) {
        if (_t.substr(_i, word.size()) != word) return false;
        _i += word.size();
        return true;
    }

    // Steps over one JSON value of any kind (strictly as JSON has it), nested at most kMaxDepth deep.
    bool SkipValue(int depth) {
        static constexpr int kMaxDepth = 64;
        // The limit keeps the recursion from using up the stack. The outermost value has depth 0,
        // so 65 arrays inside one another pass and a 66th makes the file damaged.
        if (depth > kMaxDepth || AtEnd()) return false;
        char c = _t[_i];
        if (c == '"') {
            std::string ignored;
            // The text is thrown away, but escapes and UTF-8 are checked as strictly as in a key.
            return ParseKey(ignored);
        }
        if (c == 't') return Literal("true");
        if (c == 'f') return Literal("false");
        if (c == 'n') return Literal("null");
        if (c == '[' || c == '{') {
            const char close = c == '[' ? ']' : '}';
            ++_i;
            SkipSpace();
            if (At(close)) {
                ++_i;
                return true;
            }
            while (true) {
                if (close == '}') {
                    std::string ignored;
                    if (!At('"') || !ParseKey(ignored)) return false;
                    SkipSpace();
                    if (!At(':')) return false;
                    ++_i;
                    SkipSpace();
                }
                if (!SkipValue(depth + 1)) return false;
                SkipSpace();
                if (At(close)) {
                    ++_i;
                    return true;
                }
                if (!At(',')) return false;
                ++_i;
                SkipSpace();
            }
        }
        // A number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        if (At('-')) ++_i;
        if (AtEnd() || !IsDigit(_t[_i])) return false;
        if (_t[_i] == '0') {
            ++_i;
        } else {
            while (!AtEnd() && IsDigit(_t[_i])) ++_i;
        }
        if (At('.')) {
            ++_i;
            if (AtEnd() || !IsDigit(_t[_i])) return false;
            while (!AtEnd() && IsDigit(_t[_i])) ++_i;
        }
        if (At('e') || At('E')) {
            ++_i;
            if (At('+') || At('-')) ++_i;
            if (AtEnd() || !IsDigit(_t[_i])) return false;
            while (!AtEnd() && IsDigit(_t[_i])) ++_i;
        }
        return true;
    }

    // Reads the digits from the highest down: 00e9 gives 0xE9. On a bad digit it returns with the
    // position already moved; ParseKey then fails as a whole.
    bool ParseHex4(uint32_t& out) {
        if (_i + 4 > _t.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            char c = _t[_i++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // At the opening quote; leaves the position after the closing quote.
    bool ParseKey(std::string& key) {
        ++_i;
        while (true) {
            if (AtEnd()) return Fail("a key is not closed by a double quote");
            unsigned char c = static_cast<unsigned char>(_t[_i]);
            if (c == '"') {
                ++_i;
                return true;
            }
            if (c < 0x20) return Fail("a control character in a key must be written as an escape");
            if (c == '\\') {
                ++_i;
                if (AtEnd()) return Fail("a key is not closed by a double quote");
                char e = _t[_i++];
                switch (e) {
                case '"':
                    key += '"';
                    break;
                case '\\':
                    key += '\\';
                    break;
                case '/':
                    key += '/';
                    break;
                case 'b':
                    key += '\b';
                    break;
                case 'f':
                    key += '\f';
                    break;
                case 'n':
                    key += '\n';
                    break;
                case 'r':
                    key += '\r';
                    break;
                case 't':
                    key += '\t';
                    break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!ParseHex4(cp)) return Fail("expected four hex digits after \\u in a key");
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a lone low surrogate escape in a key");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t low = 0;
                        // ParseHex4 never passes the end, so substr gives a short or empty view
                        // there instead of throwing.
                        if (_t.substr(_i, 2) != "\\u") return Fail("a lone high surrogate escape in a key");
                        _i += 2;
                        if (!ParseHex4(low)) return Fail("expected four hex digits after \\u in a key");
                        if (low < 0xDC00 || low > 0xDFFF)
                            return Fail("a lone high surrogate escape in a key");
                        // The pair d83d, de00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(key, cp);
                    break;
                }
                default:
                    return Fail("an unknown escape sequence in a key");
                }
                continue;
            }
            size_t n = Utf8SequenceLength(_t, _i);
            if (n == 0) return Fail("a key is not valid UTF-8 text");
            key.append(_t.substr(_i, n));
            _i += n;
        }
    }

    bool ParseInt(const std::string& key, int& value) {
        const std::string expected = "expected an integer for " + Quoted(key);
        bool negative = At('-');
        if (negative) ++_i;
        if (AtEnd() || !IsDigit(_t[_i])) return Fail(expected);
        // JSON has no leading zeros: 07 is not a number.
        if (_t[_i] == '0' && _i + 1 < _t.size() && IsDigit(_t[_i + 1])) return Fail(expected);
        // One more than the largest int, 2147483648: allowed only after a minus, as the check
        // below the loop tells. Working in 64 bits lets it be negated and narrowed without
        // overflow.
        const int64_t limit = int64_t{std::numeric_limits<int>::max()} + 1;
        int64_t magnitude = 0;
        bool tooBig = false;
        for (; !AtEnd() && IsDigit(_t[_i]); ++_i) {
            // Further digits are stepped over but not added in, so a number of any length cannot
            // overflow; the largest magnitude reached is 21474836489.
            if (tooBig) continue;
            magnitude = magnitude * 10 + (_t[_i] - '0');
            if (magnitude > limit) tooBig = true;
        }
        // A fraction or an exponent makes a non-integer number, even 7.0 or 1e2.
        if (At('.') || At('e') || At('E')) return Fail(expected);
        if (tooBig || (!negative && magnitude == limit)) {
            return Fail("the value for " + Quoted(key) + " is outside the 32-bit integer range");
        }
        value = static_cast<int>(negative ? -magnitude : magnitude);
        return true;
    }

    std::string_view _t;
    // Position and line belong together: whoever rewinds one must rewind the other.
    size_t _i = 0;
    int _line = 1;
    int _errorLine = 0;
    std::string _error;
    std::vector<std::string> _setAside;
    std::vector<std::string> _faults;
};

} // namespace

PrefsJsonResult ParsePrefsJson(std::string_view text) {
    return Parser(text).Run();
}

// The map's order makes equal maps give equal text. An empty map gives {} and a newline.
std::string FormatPrefsJson(const std::map<std::string, int>& values) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first) out += ", ";
        first = false;
        AppendJsonString(out, key);
        out += ": ";
        out += std::to_string(value);
    }
    out += "}\n";
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // No step in the loop head: a multi-byte sequence moves on by its own length, everything else
    // by one byte at the end.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                // Six characters and the terminating null fit the buffer: 0x1F becomes a backslash
                // and u001f.
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (size_t n = Utf8SequenceLength(text, i); n > 0) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            } else {
                // Only this one byte is replaced, so reading takes up again at the next and a
                // well-formed sequence after it is kept whole.
                out += "\\ufffd";
            }
        }
        ++i;
    }
    out += '"';
}

} // namespace eng

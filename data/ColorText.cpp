/*
 * Reads a colour one pair of hex digits at a time, giving up at the first character that does not
 * fit.
 */
#include "data/ColorText.h"

namespace data {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<eng::Color> ParseColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    float channels[4] = {0, 0, 0, 1};
    std::size_t count = (text.size() - 1) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        int high = HexDigit(text[1 + 2 * i]);
        int low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "d8" this is 13 * 16 + 8 = 216, or about 0.847; without a fourth pair, alpha stays
        // 1.
        channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return eng::Color(channels[0], channels[1], channels[2], channels[3]);
}

} // namespace data

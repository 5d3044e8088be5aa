// Colours written as text in content files: "#rrggbb" (opaque) or "#rrggbbaa", hexadecimal in either case.
#pragma once

#include <optional>
#include <string_view>

#include "engine/Math.h"

namespace data {

// The colour, channels in 0..1; empty when the text is not of that form.
std::optional<eng::Color> ParseColor(std::string_view text);

// What a colour field expects, for messages.
constexpr std::string_view kColorExpectation = "a colour \"#rrggbb\" or \"#rrggbbaa\"";

} // namespace data

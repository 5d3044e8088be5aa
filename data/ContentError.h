// The one error that content loading throws: a single line naming the file, the field and what was expected.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace data {

class ContentError : public std::runtime_error {
public:
    // `message` is taken as the whole text; line breaks in it are turned into spaces.
    explicit ContentError(std::string_view message);
    // "<file>: <path>: <text>", or "<file>: <text>" when the path is empty (the file's top level).
    ContentError(std::string_view file, std::string_view path, std::string_view text);
};

} // namespace data

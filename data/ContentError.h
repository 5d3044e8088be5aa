// The one error that content loading raises: a single line naming the file, the field and what was expected.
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

// Stops the loading with `error`. Where the build unwinds (the native programs) it is thrown, and the caller
// of the loading catches it. The web build is made without unwinding (it would cost the download a tenth):
// there the handler set with `OnContentError` gets it (the page shows it), and the program ends.
[[noreturn]] void Raise(const ContentError& error);
// Raise(ContentError(file, path, text)).
[[noreturn]] void Raise(std::string_view file, std::string_view path, std::string_view text);

// The web build's handler of a content error; it may not return (`Raise` aborts if it does). Without one the
// message goes to the standard error stream.
using ContentErrorHandler = void (*)(const ContentError& error);
void OnContentError(ContentErrorHandler handler);

} // namespace data

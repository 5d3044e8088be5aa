#include "data/ContentError.h"

namespace data {

namespace {

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string Compose(std::string_view file, std::string_view path, std::string_view text) {
    std::string message(file);
    message += ": ";
    if (!path.empty()) {
        message += path;
        message += ": ";
    }
    message += text;
    return message;
}

} // namespace

ContentError::ContentError(std::string_view message) : std::runtime_error(OneLine(message)) {}

ContentError::ContentError(std::string_view file, std::string_view path, std::string_view text)
    : std::runtime_error(OneLine(Compose(file, path, text))) {}

} // namespace data

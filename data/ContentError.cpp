/*
 * Builds one-line content errors and ends the loading with them: both constructors pass through
 * OneLine, and both forms of Raise meet in the first.
 */
#include "data/ContentError.h"

#include <cstdio>
#include <cstdlib>

namespace data {

namespace {

std::string OneLine(std::string_view text) {
    std::string line(text);
    // Replaces character by character, so "\r\n" becomes two spaces.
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

ContentErrorHandler g_handler = nullptr;

} // namespace

ContentError::ContentError(std::string_view message) : std::runtime_error(OneLine(message)) {}

ContentError::ContentError(std::string_view file, std::string_view path, std::string_view text)
    : std::runtime_error(OneLine(Compose(file, path, text))) {}

void OnContentError(ContentErrorHandler handler) {
    g_handler = handler;
}

void Raise(const ContentError& error) {
#ifndef __EMSCRIPTEN__
    (void)g_handler;
    // Throws a copy, so the error may be a temporary of the other Raise.
    throw error;
#else
    if (g_handler) g_handler(error);
    std::fprintf(stderr, "%s\n", error.what());
    // Reached without a handler or when it returns; this keeps the [[noreturn]] promise.
    std::abort();
#endif
}

void Raise(std::string_view file, std::string_view path, std::string_view text) {
    Raise(ContentError(file, path, text));
}

} // namespace data

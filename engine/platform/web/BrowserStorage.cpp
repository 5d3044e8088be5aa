/*
 * Carries text between C++ strings and the browser's localStorage. The JavaScript functions turn C
 * pointers into strings and back and catch whatever the browser throws, since an exception must
 * not reach the C++ callers; the methods below wrap them and look only at the returned pointer or
 * flag.
 */
#include "engine/platform/web/BrowserStorage.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// Returns a malloc'ed UTF-8 copy of the value (its byte length in *length), or 0 when absent.
// clang-format off
EM_JS(char*, roadlink_storage_get, (const char* key, int* length), {
    try {
        var value = window.localStorage.getItem(UTF8ToString(key));
        if (value == null) return 0;
        // Counts UTF-8 bytes, not JavaScript characters: "é" is one character but two bytes, and
        // needs a buffer of three with the final zero.
        var size = lengthBytesUTF8(value);
        var buffer = _malloc(size + 1);
        stringToUTF8(value, buffer, size + 1);
        // HEAP32 is indexed in four-byte steps, so address 1024 is element 256.
        HEAP32[length >> 2] = size;
        return buffer;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// clang-format off
EM_JS(int, roadlink_storage_set, (const char* key, const char* value, int length), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value, length));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// clang-format off
EM_JS(int, roadlink_storage_has, (const char* key), {
    try {
        return window.localStorage.getItem(UTF8ToString(key)) != null ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// clang-format off
EM_JS(void, roadlink_storage_remove, (const char* key), {
    try {
        window.localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});
// clang-format on

} // namespace

namespace eng::platform {

bool BrowserStorage::Get(const std::string& key, std::string& value) {
    int length = 0;
    char* text = roadlink_storage_get(key.c_str(), &length);
    if (!text) return false;
    // Copies before the buffer is freed; when nothing was found, `value` keeps its old content.
    value.assign(text, static_cast<size_t>(length));
    std::free(text);
    return true;
}

bool BrowserStorage::Set(const std::string& key, const std::string& value) {
    return roadlink_storage_set(key.c_str(), value.c_str(), static_cast<int>(value.size())) != 0;
}

bool BrowserStorage::Has(const std::string& key) {
    return roadlink_storage_has(key.c_str()) != 0;
}

void BrowserStorage::Remove(const std::string& key) {
    roadlink_storage_remove(key.c_str());
}

} // namespace eng::platform

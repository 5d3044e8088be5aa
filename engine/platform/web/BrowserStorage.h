// The browser's localStorage: text values under text keys, kept by the browser for this page's origin.
// Every call tolerates a browser that refuses storage (disabled, private mode, sandboxed page, quota full):
// reads then find nothing and writes report false.
#pragma once

#include <string>

namespace eng::platform {

class BrowserStorage {
public:
    // The value under `key`; false when there is none or storage cannot be read.
    static bool Get(const std::string& key, std::string& value);
    // False when the browser did not store it.
    static bool Set(const std::string& key, const std::string& value);
    static bool Has(const std::string& key);
    static void Remove(const std::string& key);
};

} // namespace eng::platform

// Fuzz target: the input is the bytes of a preferences file. The file-backed store must take any of them
// without crashing: a file the strict reader accepts gives exactly its values; one it reads with bad values
// keeps its good ones, with one warning, a copy kept aside and the file written again without the bad ones;
// anything else is moved aside whole with one warning and the store starts empty. Either way a later change
// must produce a file that a fresh store reads back to exactly the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/Log.h"
#include "engine/PrefsFile.h"
#include "engine/PrefsJson.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_prefs: broken promise: %s\n", what);
    std::abort();
}

// A private folder for the whole run, removed when the process ends normally. It is made in memory
// (/dev/shm) when the system has such a folder: every change flushes the file to disk, which would
// otherwise take most of the run's time.
const fs::path& Folder() {
    static const fs::path folder = [] {
        std::error_code ec;
        for (const fs::path& base : {fs::path("/dev/shm"), fs::temp_directory_path(ec)}) {
            std::string pattern = (base / "roadlink-fuzz-prefs-XXXXXX").string();
            if (!base.empty() && ::mkdtemp(pattern.data())) return fs::path(pattern);
        }
        std::perror("fuzz_prefs: mkdtemp");
        std::abort();
    }();
    // Registered once the path is made, so that it runs before the path is destroyed.
    static const bool removal = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        return true;
    }();
    (void)removal;
    return folder;
}

void Empty(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), "the input file can be written");
}

bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Changed(int value) {
    return value == 2147483647 ? -2147483647 - 1 : value + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        eng::Log::SetEcho(false);
        return true;
    }();
    (void)quiet;

    const fs::path folder = Folder();
    Empty(folder);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path path = folder / "prefs.json";
    const std::string name = path.string();
    WriteFile(path, bytes);
    // For one input in four, an earlier damaged file is already kept: it must stay untouched.
    const bool earlierDamaged = size % 4 == 0;
    const std::string keptAs = name + (earlierDamaged ? ".damaged.1" : ".damaged");
    if (earlierDamaged) WriteFile(name + ".damaged", "earlier");

    const eng::PrefsJsonResult parsed = eng::ParsePrefsJson(bytes);
    std::map<std::string, int> expected;
    {
        eng::LogCapture log;
        eng::JsonFilePrefsStore store(name);
        if (parsed.ok && parsed.setAside.empty()) {
            Check(log.Lines().empty(), "an accepted file loads without a warning");
            Check(store.All() == parsed.values, "an accepted file gives exactly its values");
            std::string now;
            Check(ReadFile(path, now) && now == bytes, "an accepted file is left as it is");
            Check(!fs::exists(keptAs), "an accepted file is not moved aside");
        } else if (parsed.ok) {
            Check(parsed.faults.size() >= parsed.setAside.size(), "every key set aside has its fault");
            Check(log.Lines().size() == 1, "bad values give exactly one warning");
            const std::string& warning = log.Lines().front();
            Check(warning.rfind(name + ": ", 0) == 0, "the warning starts with the file name");
            Check(warning.find('\n') == std::string::npos && warning.find('\r') == std::string::npos,
                  "the warning is one line");
            Check(store.All() == parsed.values, "the good keys are kept");
            for (const std::string& key : parsed.setAside)
                Check(!store.HasKey(key), "a key set aside is not in the store");
            std::string kept, now;
            Check(ReadFile(keptAs, kept) && kept == bytes,
                  "a copy of the file is kept whole, under a free name");
            Check(warning.find(keptAs) != std::string::npos, "the warning says where the copy went");
            Check(ReadFile(path, now) && now == eng::FormatPrefsJson(parsed.values),
                  "the file is written again with the good keys");
        } else {
            Check(parsed.line >= 1 && !parsed.error.empty(), "a refusal says where and what");
            Check(log.Lines().size() == 1, "a damaged file gives exactly one warning");
            const std::string& warning = log.Lines().front();
            Check(warning.rfind(name + ": ", 0) == 0, "the warning starts with the file name");
            Check(warning.find('\n') == std::string::npos && warning.find('\r') == std::string::npos,
                  "the warning is one line");
            Check(store.All().empty(), "a damaged file gives an empty store");
            Check(!fs::exists(path), "a damaged file is moved away from its name");
            std::string kept;
            Check(ReadFile(keptAs, kept) && kept == bytes,
                  "the damaged file is kept whole, under a free name");
            Check(warning.find(keptAs) != std::string::npos, "the warning says where the damaged file went");
        }

        // A change writes the whole store: one new key and, when there is one, a changed loaded key (any key
        // the reader accepted must survive the trip through the writer).
        expected = store.All();
        log.Clear();
        store.SetInt("Level", 7);
        expected["Level"] = 7;
        if (!parsed.values.empty()) {
            const auto& [key, value] = *parsed.values.rbegin();
            if (key != "Level") {
                store.SetInt(key, Changed(value));
                expected[key] = Changed(value);
            }
        }
        Check(log.Lines().empty(), "a change is saved without a warning");
        Check(!store.Unsaved(), "a change is saved");
        Check(store.All() == expected, "the store holds what was set");
        for (const auto& entry : fs::directory_iterator(folder))
            Check(entry.path().filename().string().rfind("prefs.json.tmp", 0) != 0,
                  "no temporary file is left behind");
    }

    if (earlierDamaged) {
        std::string earlier;
        Check(ReadFile(name + ".damaged", earlier) && earlier == "earlier",
              "an earlier damaged file is kept");
    }
    std::string written;
    Check(ReadFile(path, written), "the saved file exists");
    // Unchanged only when every value set was already held (e.g. {"Level":7}); otherwise rewritten whole.
    Check(written == eng::FormatPrefsJson(expected) || (parsed.ok && written == bytes),
          "the saved file is the formatted store");
    eng::LogCapture log;
    eng::JsonFilePrefsStore fresh(name);
    Check(log.Lines().empty(), "the saved file loads without a warning");
    Check(fresh.All() == expected, "a fresh store reads back exactly what was saved");
    return 0;
}

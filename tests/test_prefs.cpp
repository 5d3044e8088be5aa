/*
 * Exercises the preferences stack from the bottom up: the in-memory store, the JSON reader and
 * writer, the store that keeps its values in a file, and the static facade that forwards to the
 * store in use. The file tests put bytes in a temporary folder, open a store on them, then compare
 * the captured warnings, the values and the folder's file names exactly. A further store opened on
 * the same path plays the next start of the program. Checks that depend on permissions move to an
 * unprivileged child process when the tests run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/PrefsFile.h"
#include "engine/PrefsJson.h"

namespace fs = std::filesystem;
using eng::JsonFilePrefsStore;
using eng::LogCapture;
using eng::MemoryPrefsStore;
using eng::Prefs;
using Values = std::map<std::string, int>;

namespace {

// The stream flushes and closes on return, so a store opened on the next line sees the whole text.
// The string's length decides how much is written, so an embedded NUL byte reaches the file.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, so an empty result does not prove that
// the file exists; the damaged-file test also checks the folder's names for that reason.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Directory order is unspecified, so the names are sorted before tests compare them with literal
// lists. Folders, links and leftover temporary files are listed too, which lets one comparison
// catch any stray entry.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed afterwards.
class PrefsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string,
        // and it holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "roadlink-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.json").string();
    }
    void TearDown() override {
        // A test may have taken write permission off the folder, and its entries could not then be
        // unlinked by an ordinary user. The error_code overload below keeps a failed cleanup from
        // throwing.
        chmod(dir.c_str(), 0755);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // What a store opened afresh on the file reads, checking that it reads without a word.
    Values Reload() {
        // The capture has to exist before the store, because warnings about the file are raised
        // while the store is being constructed.
        LogCapture log;
        JsonFilePrefsStore store(path);
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
        return store.All();
    }

    // Permissions do not bind root: running as root, `checks` runs in a child process that has become the
    // unprivileged user. `checks` returns what went wrong, or nothing.
    void AsOrdinaryUser(const std::function<std::string()>& checks) {
        if (geteuid() != 0) {
            std::string fault = checks();
            EXPECT_TRUE(fault.empty()) << fault;
            return;
        }
        // GTEST_SKIP returns from this helper alone, not from the test that called it, so callers
        // keep this call as their last statement.
        if (!CanBecomeNobody()) GTEST_SKIP() << "running as root and unable to drop privileges";
        // Expectations that fail in the child would not reach the parent, so the result travels as
        // an exit code: 0 for no fault, 1 for a fault printed to stderr, 2 when the user could not
        // be changed. The group is dropped first, since a process that has given up root may no
        // longer change its group. The empty pattern accepts whatever the child prints.
        EXPECT_EXIT(
            {
                if (setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(2);
                std::string fault = checks();
                std::fprintf(stderr, "%s\n", fault.c_str());
                std::_Exit(fault.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // Dropping root cannot be undone in the test process, so a throwaway child tries it and
    // reports through its exit status. A failed fork, a failed wait or a child killed by a signal
    // all count as no.
    static bool CanBecomeNobody() {
        pid_t pid = fork();
        if (pid == 0) std::_Exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 ? 0 : 1);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Serves as both the user id and the group id.
    static constexpr unsigned kNobody = 65534;
    fs::path dir;
    // Kept as a string because the expected warnings are built by appending to it. Some tests
    // point it elsewhere before opening a store, and Reload follows the current value.
    std::string path;
};

} // namespace

TEST(MemoryPrefsStore, MissingKeysReadTheDefaultAndValuesRoundTrip) {
    MemoryPrefsStore store;
    EXPECT_EQ(store.GetInt("Level"), 0);
    EXPECT_EQ(store.GetInt("Level", 5), 5);
    // Reading with a default of 5 must not have created the key.
    EXPECT_FALSE(store.HasKey("Level"));

    store.SetInt("Level", 7);
    store.SetInt("Tutorial", 0);
    EXPECT_EQ(store.GetInt("Level", 5), 7);
    EXPECT_TRUE(store.HasKey("Tutorial")); // a stored 0 is still a key
    EXPECT_EQ(store.All(), (Values{{"Level", 7}, {"Tutorial", 0}}));

    store.DeleteKey("Level");
    // Deleting a key that does not exist is accepted and leaves the other keys alone.
    store.DeleteKey("Absent");
    EXPECT_FALSE(store.HasKey("Level"));
    EXPECT_EQ(store.All(), (Values{{"Tutorial", 0}}));
}

TEST(PrefsJson, ReadsEveryWellFormedObject) {
    struct Case {
        std::string text;
        Values values;
    };
    const Case cases[] = {
        {"{}", {}},
        {" \r\n\t{ }\n\n", {}},
        {"{\n  \"Level\" : 7 ,\r\n\t\"Tutorial\":1\n}\n", {{"Level", 7}, {"Tutorial", 1}}},
        {R"({"Min": -2147483648, "Max": 2147483647, "Zero": -0})",
         {{"Min", INT_MIN}, {"Max", INT_MAX}, {"Zero", 0}}},
        {R"({"q\"b\\s\/t\b\f\n\r\t": 1, "\u00e9\u20AC\ud83d\ude00": 2, "": 3})",
         {{"q\"b\\s/t\b\f\n\r\t", 1}, {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 2}, {"", 3}}},
        {"{\"\xC3\xA9t\xC3\xA9\": 4}", {{"\xC3\xA9t\xC3\xA9", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        eng::PrefsJsonResult r = eng::ParsePrefsJson(c.text);
        EXPECT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
        EXPECT_EQ(r.values, c.values);
    }
}

TEST(PrefsJson, WritesWhatItReadsBack) {
    // The fourth key holds a quote, a backslash, a newline and a control byte. The writer has to
    // escape them all, because the reader rejects raw control characters and would end the key at
    // a bare quote.
    const Values values{{"Coins", -3}, {"Level", 7}, {"Min", INT_MIN}, {"a\"b\\c\n\x01", INT_MAX}, {"", 0}};
    eng::PrefsJsonResult r = eng::ParsePrefsJson(eng::FormatPrefsJson(values));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.values, values);
    // The exact layout is fixed here, one line in key order with a final newline, since file tests
    // compare the stored text byte for byte.
    EXPECT_EQ(eng::FormatPrefsJson({{"Level", 7}, {"Tutorial", 1}}), "{\"Level\": 7, \"Tutorial\": 1}\n");
    EXPECT_EQ(eng::FormatPrefsJson({}), "{}\n");
}

TEST_F(PrefsFileTest, ValuesSurviveAReopen) {
    {
        LogCapture log;
        JsonFilePrefsStore store(path);
        EXPECT_TRUE(store.All().empty());
        EXPECT_FALSE(fs::exists(path)); // nothing is written before the first change

        store.SetInt("Level", 7);
        store.SetInt("Tutorial", 1);
        store.SetInt("Coins", -3);
        // Set and then deleted, so its absence after the reopen shows that deletions are saved as
        // well as values.
        store.SetInt("Temp", 9);
        store.DeleteKey("Temp");
        store.SetInt("Min", INT_MIN);
        store.SetInt("Max", INT_MAX);
        store.SetInt("odd \"key\"\n\xC3\xA9", 5);
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(Reload(), (Values{{"Coins", -3},
                                {"Level", 7},
                                {"Max", INT_MAX},
                                {"Min", INT_MIN},
                                {"Tutorial", 1},
                                {"odd \"key\"\n\xC3\xA9", 5}}));

    JsonFilePrefsStore store(path);
    store.DeleteKey("odd \"key\"\n\xC3\xA9");
    store.DeleteKey("Min");
    store.DeleteKey("Max");
    // The store is still open at this point, so the deletions must already be in the file rather
    // than waiting for the destructor.
    EXPECT_EQ(ReadFile(path), "{\"Coins\": -3, \"Level\": 7, \"Tutorial\": 1}\n");
}

// These texts break the JSON grammar, the text encoding or the size limit, so no key in them is
// kept, not even a good one read before the fault. The whole file moves aside and the store starts
// empty.
TEST_F(PrefsFileTest, DamagedFilesAreKeptAsideAndTheStoreStartsEmpty) {
    struct Case {
        std::string text;
        std::string fault; // what the warning says between the file name and what was done
    };
    const std::string notObject = "line 1: expected a JSON object starting with '{'";
    const std::string notInt = "line 1: expected an integer for \"Level\"";
    const std::string trailing = "line 1: unexpected text after the closing '}'";
    const std::string noKey = "line 1: expected a key in double quotes";
    const Case cases[] = {
        {"", "line 1: the file is empty; expected a JSON object starting with '{'"},
        {"\n\n  ", "line 3: expected a JSON object starting with '{'"},
        {"not json", notObject},
        {"[1, 2]", notObject},
        {"7", notObject},
        {"\xEF\xBB\xBF{}", notObject},
        {R"({"Level": 07})", notInt},
        {R"({"Level": +7})", notInt},
        {R"({"Level": -})", notInt},
        {R"({"Level": 7} x)", trailing},
        {R"({"Level": 7}{})", trailing},
        {std::string("{\"Level\": 7}\0", 13), trailing},
        {R"({"Level": 7)", "line 1: expected ',' or '}' after the value for \"Level\""},
        {R"({"Level": 7 "Coins": 1})", "line 1: expected ',' or '}' after the value for \"Level\""},
        {R"({"Level": 7,})", noKey},
        {R"({Level: 7})", noKey},
        {R"({"Level" 7})", "line 1: expected ':' after the key \"Level\""},
        {R"({"Lev)", "line 1: a key is not closed by a double quote"},
        {"{\"Le\x01vel\": 1}", "line 1: a control character in a key must be written as an escape"},
        {"{\"Le\nvel\": 1}", "line 1: a control character in a key must be written as an escape"},
        {R"({"Le\qvel": 1})", "line 1: an unknown escape sequence in a key"},
        {R"({"\u12": 1})", "line 1: expected four hex digits after \\u in a key"},
        {R"({"\ud800": 1})", "line 1: a lone high surrogate escape in a key"},
        {R"({"\ud800\u0041": 1})", "line 1: a lone high surrogate escape in a key"},
        {R"({"\udc00": 1})", "line 1: a lone low surrogate escape in a key"},
        {"{\"\xFF\": 1}", "line 1: a key is not valid UTF-8 text"},
        {"{\"\xC0\xAF\": 1}", "line 1: a key is not valid UTF-8 text"},     // overlong '/'
        {"{\"\xED\xA0\x80\": 1}", "line 1: a key is not valid UTF-8 text"}, // encoded surrogate
        {"{\n  \"Level\": 7,\n  \"Coins\": x\n}\n", "line 3: expected an integer for \"Coins\""},
        {"{}" + std::string(JsonFilePrefsStore::kMaxPrefsFileBytes - 1, ' '),
         "is 1048577 bytes, larger than the 1048576 bytes (1 MB) a preferences file may hold"},
    };
    for (const Case& c : cases) {
        // The oversized case is more than a megabyte long, so the trace shows just its start.
        SCOPED_TRACE(c.text.substr(0, 80));
        // Without a new folder, the previous case's .damaged file would push this case's copy to a
        // numbered name.
        fs::remove_all(dir);
        fs::create_directory(dir);
        WriteFile(path, c.text);

        LogCapture log;
        JsonFilePrefsStore store(path);
        EXPECT_EQ(log.Lines(),
                  std::vector<std::string>{path + ": " + c.fault + "; kept the damaged file as " + path +
                                           ".damaged and started empty"});
        EXPECT_TRUE(store.All().empty());
        EXPECT_EQ(ReadFile(path + ".damaged"), c.text);
        // The file was moved, not copied, and nothing takes its place until a value changes.
        EXPECT_FALSE(fs::exists(path));

        store.SetInt("Level", 2);
        // The count is still the one warning from opening, so the save raised no further one.
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(Reload(), (Values{{"Level", 2}}));
        EXPECT_EQ(Names(dir),
                  (std::vector<std::string>{"prefs.json", "prefs.json.damaged", "prefs.json.lock"}));
    }
}

// A readable object with bad values keeps every good key: only the bad ones are set aside (one warning),
// a copy of the file is kept, and the file is written again without them.
TEST_F(PrefsFileTest, BadValuesAreSetAsideAndTheOtherKeysKept) {
    struct Case {
        std::string text;
        // Several faults appear in file order, each ending in "; ", within a single warning.
        std::string faults; // what the warning says between the file name and "set aside"
        std::vector<std::string> setAside;
    };
    const std::string notInt = "line 1: expected an integer for \"Level\"; ";
    const std::string range = "line 1: the value for \"Level\" is outside the 32-bit integer range; ";
    // The bad value sits between two good keys, so Tutorial survives only if the reader finds
    // exactly where that value ends.
    auto level = [](const std::string& value) {
        return R"({"Coins": 12, "Level": )" + value + R"(, "Tutorial": 1})";
    };
    // The nested case has a closing brace inside a string, which must not be taken for the end of
    // the object. The range cases sit one past each end of int, at 2^40, whose low 32 bits are
    // zero and would pass as 0 if truncated, and at a number too long for 64 bits. A repeated key
    // is dropped entirely, so Level reads as missing rather than as 1 or 2.
    const Case cases[] = {
        {level("7.5"), notInt, {"Level"}},
        {level("7.0"), notInt, {"Level"}},
        {level("1e3"), notInt, {"Level"}},
        {level(R"("abc")"), notInt, {"Level"}},
        {level("true"), notInt, {"Level"}},
        {level("null"), notInt, {"Level"}},
        {level(R"({"x": [1, {"y": "}"}]})"), notInt, {"Level"}},
        {level("[]"), notInt, {"Level"}},
        {level("2147483648"), range, {"Level"}},
        {level("1099511627776"), range, {"Level"}}, // 2^40
        {level("-2147483649"), range, {"Level"}},
        {level("99999999999999999999999999"), range, {"Level"}},
        // Neither of two values can be trusted over the other.
        {R"({"Coins": 12, "Level": 1, "Tutorial": 1, "Level": 2})",
         "line 1: the key \"Level\" appears twice; ",
         {"Level"}},
        {"{\n  \"Level\": \"x\",\n  \"Coins\": 12,\n  \"Tutorial\": 1,\n  \"Hint\": 0.5\n}\n",
         "line 2: expected an integer for \"Level\"; line 5: expected an integer for \"Hint\"; ",
         {"Level", "Hint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove_all(dir);
        fs::create_directory(dir);
        WriteFile(path, c.text);

        LogCapture log;
        JsonFilePrefsStore store(path);
        std::string keys;
        // Builds the quoted list with its leading space: for Level and Hint it gives ' "Level",
        // "Hint"'.
        for (const std::string& k : c.setAside) keys += (keys.empty() ? " \"" : ", \"") + k + "\"";
        EXPECT_EQ(log.Lines(), std::vector<std::string>{path + ": " + c.faults + "set aside" + keys +
                                                        ", kept the other keys and a copy of the file as " +
                                                        path + ".damaged"});
        EXPECT_EQ(store.All(), (Values{{"Coins", 12}, {"Tutorial", 1}}));
        EXPECT_EQ(ReadFile(path + ".damaged"), c.text);
        // The file no longer holds the bad values, so the next start reads it without a word.
        EXPECT_EQ(Reload(), (Values{{"Coins", 12}, {"Tutorial", 1}}));

        store.SetInt("Level", 2);
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(Reload(), (Values{{"Coins", 12}, {"Level", 2}, {"Tutorial", 1}}));
        EXPECT_EQ(Names(dir),
                  (std::vector<std::string>{"prefs.json", "prefs.json.damaged", "prefs.json.lock"}));
    }
}

TEST_F(PrefsFileTest, AnEarlierDamagedFileIsNeverOverwritten) {
    WriteFile(path + ".damaged", "first");
    WriteFile(path + ".damaged.1", "second");
    // The round number doubles as the expected suffix. With .damaged and .damaged.1 taken, round 2
    // is kept as .damaged.2, which in turn pushes round 3 to .damaged.3.
    for (int round = 2; round <= 3; ++round) {
        const std::string text = "broken " + std::to_string(round);
        WriteFile(path, text);
        LogCapture log;
        JsonFilePrefsStore store(path);
        const std::string kept = path + ".damaged." + std::to_string(round);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{path +
                                                        ": line 1: expected a JSON object starting with "
                                                        "'{'; kept the damaged file as " +
                                                        kept + " and started empty"});
        EXPECT_EQ(ReadFile(kept), text);
    }
    EXPECT_EQ(ReadFile(path + ".damaged"), "first");
    EXPECT_EQ(ReadFile(path + ".damaged.1"), "second");
}

TEST_F(PrefsFileTest, AnUnreadableFileIsKeptAside) {
    WriteFile(path, R"({"Level": 3})");
    chmod(path.c_str(), 0);
    // The folder was created for its owner alone. Moving a file aside needs write permission on
    // the folder, not on the file, so the unprivileged user is given that here.
    chmod(dir.c_str(), 0777);
    // Faults are returned as text instead of being raised as expectations, because this body may
    // run in a child process.
    AsOrdinaryUser([&] {
        LogCapture log;
        JsonFilePrefsStore store(path);
        std::string fault;
        const std::string expected = path +
                                     ": could not be read (Permission denied); kept the damaged file as " +
                                     path + ".damaged and started empty";
        if (log.Lines() != std::vector<std::string>{expected}) fault += "wrong warnings\n";
        if (!store.All().empty()) fault += "the store is not empty\n";
        if (!fs::exists(path + ".damaged") || fs::exists(path)) fault += "the file was not kept aside\n";
        return fault;
    });
}

TEST_F(PrefsFileTest, AFolderInPlaceOfTheFileIsLeftAlone) {
    fs::create_directory(path);
    WriteFile(fs::path(path) / "inside", "x");
    LogCapture log;
    JsonFilePrefsStore store(path);
    store.SetInt("Level", 4);
    // The second change must not repeat the warning, while the values go on working in memory.
    store.SetInt("Level", 5);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{path + ": is not a regular file; started empty and the "
                                                           "values will not be saved"});
    EXPECT_EQ(store.GetInt("Level"), 5);
    EXPECT_EQ(ReadFile(fs::path(path) / "inside"), "x");
    // No lock, temporary file or damaged copy may appear beside the folder.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsFileTest, WritesLeaveNoTemporaryFileBehind) {
    // A temporary file left by a writer that was killed mid-write is neither read nor kept.
    WriteFile(path + ".tmp.k1LLed", "{\"Level\": 1");
    JsonFilePrefsStore store(path);
    for (int i = 1; i <= 20; ++i) {
        store.SetInt("Level", i);
        store.SetInt("Coins", i * 10);
        // Checked after every pair of writes, so the planted leftover has to be gone by the first
        // round and no write may leave its own temporary file. The lock file is expected to stay.
        ASSERT_EQ(Names(dir), (std::vector<std::string>{"prefs.json", "prefs.json.lock"}))
            << "after write " << i;
    }
    EXPECT_EQ(Reload(), (Values{{"Coins", 200}, {"Level", 20}}));
}

// Links planted where the store writes its temporary files, its copies of damaged files and its lock lead to
// a file of someone else's: it is never written, and the store stays a regular file.
TEST_F(PrefsFileTest, APlantedLinkIsNeverFollowed) {
    const std::string victim = (dir / "victim").string();
    WriteFile(victim, "precious");
    // The names are the ones the store might open for itself, including the unexpanded
    // temporary-file pattern.
    const std::vector<std::string> planted = {path + ".tmp", path + ".tmp.XXXXXX", path + ".damaged",
                                              path + ".lock"};
    for (const std::string& link : planted) fs::create_symlink(victim, link);
    // One bad value, so that a copy of the file is kept beside it.
    WriteFile(path, R"({"Coins": 3, "Level": "x"})");
    {
        LogCapture log;
        JsonFilePrefsStore store(path);
        for (int i = 1; i <= 20; ++i) store.SetInt("Level", i);
        // One warning, for the bad value: the link in place of the lock neither adds a warning nor
        // stops the saves, as the reload below shows.
        ASSERT_EQ(log.Lines().size(), 1u);
        // The link at .damaged counts as a name already taken, so the copy goes to the next
        // number.
        EXPECT_NE(log.Lines()[0].find("a copy of the file as " + path + ".damaged.1"), std::string::npos)
            << log.Lines()[0];
    }
    EXPECT_EQ(ReadFile(victim), "precious");
    // The links must also survive, so they may not be replaced or swept away like an abandoned
    // temporary file.
    for (const std::string& link : planted) EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(Reload(), (Values{{"Coins", 3}, {"Level", 20}}));
}

// A store that is a link is written through: the link stays, the file it leads to holds the values.
TEST_F(PrefsFileTest, ALinkedStoreIsWrittenThrough) {
    fs::create_directory(dir / "real");
    const std::string real = (dir / "real" / "store.json").string();
    WriteFile(real, R"({"Coins": 5})");
    // A relative target is resolved from the folder holding the link, not from the working
    // directory.
    fs::create_symlink("real/store.json", path);
    {
        JsonFilePrefsStore store(path);
        EXPECT_EQ(store.GetInt("Coins"), 5);
        store.SetInt("Level", 2);
    }
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadFile(real), "{\"Coins\": 5, \"Level\": 2}\n");
    // The lock sits beside the real file, not beside the link, so stores that reach the file by
    // either name meet at the same lock.
    EXPECT_EQ(Names(dir / "real"), (std::vector<std::string>{"store.json", "store.json.lock"}));

    // A link that leads nowhere is not followed into a new file.
    fs::remove(real);
    LogCapture log;
    JsonFilePrefsStore store(path);
    store.SetInt("Level", 3);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{path + ": could not save the preferences (it is a link to "
                                              "a missing file); the values are kept in memory"});
    EXPECT_FALSE(fs::exists(real));
}

// Two stores on one file, as two processes would have: each one's changes survive the other's writes.
TEST_F(PrefsFileTest, StoresSharingAFileMergeTheirChanges) {
    JsonFilePrefsStore first(path);
    JsonFilePrefsStore second(path);
    // Both stores opened before the file existed, so neither has seen the other's values. The
    // second one's write of Coins must keep Level 4, which it finds in the file. Later the first
    // one's write of Coins 31 must not bring back its own older Level 4 over the 6 written in
    // between.
    first.SetInt("Level", 4);
    second.SetInt("Coins", 30);
    first.SetInt("Tutorial", 1);
    second.SetInt("Level", 6);
    first.SetInt("Coins", 31);
    EXPECT_EQ(Reload(), (Values{{"Coins", 31}, {"Level", 6}, {"Tutorial", 1}}));
    // A deletion merges as a change too: Tutorial must not return from the file while the second
    // store's Level 6 stays.
    first.DeleteKey("Tutorial");
    EXPECT_EQ(Reload(), (Values{{"Coins", 31}, {"Level", 6}}));
}

TEST_F(PrefsFileTest, RewritingKeepsTheFilePermissions) {
    WriteFile(path, R"({"Level": 1})");
    chmod(path.c_str(), 0600);
    JsonFilePrefsStore store(path);
    store.SetInt("Level", 2);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PrefsFileTest, AFailedWriteWarnsOnceKeepsTheValuesAndCatchesUpLater) {
    // The folder is not created yet, so reading finds nothing and saving fails.
    const fs::path folder = dir / "later";
    path = (folder / "prefs.json").string();
    const std::string warning = path + ": could not save the preferences (No such file or directory); the "
                                       "values are kept in memory";
    LogCapture log;
    JsonFilePrefsStore store(path);
    EXPECT_TRUE(log.Lines().empty()); // a missing folder reads as an empty store

    store.SetInt("Level", 3);
    store.SetInt("Coins", 40);
    // Two saves failed but one warning is logged; a run of failures is reported at its start.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{warning});
    EXPECT_TRUE(store.Unsaved());
    EXPECT_EQ(store.All(), (Values{{"Coins", 40}, {"Level", 3}}));

    // Once writing works again, the next change saves everything held in memory.
    fs::create_directory(folder);
    // The value equals the one in memory, yet the call must still write, because earlier changes
    // are pending. Level 3 reaches the file with it.
    store.SetInt("Coins", 40);
    EXPECT_FALSE(store.Unsaved());
    EXPECT_EQ(Reload(), (Values{{"Coins", 40}, {"Level", 3}}));
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"prefs.json", "prefs.json.lock"}));

    // A new failure after a success is worth a new warning.
    fs::remove_all(folder);
    store.SetInt("Level", 4);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{warning, warning}));
    EXPECT_EQ(store.GetInt("Level"), 4);
}

TEST_F(PrefsFileTest, AWriteIntoAReadOnlyFolderWarnsAndKeepsTheValues) {
    WriteFile(path, R"({"Level": 1})");
    // Read and search permission remain, so the file can be loaded, but no lock or temporary file
    // can be created beside it.
    chmod(dir.c_str(), 0555);
    AsOrdinaryUser([&] {
        LogCapture log;
        JsonFilePrefsStore store(path);
        store.SetInt("Level", 2);
        store.SetInt("Tutorial", 1);
        std::string fault;
        const std::string expected =
            path + ": could not save the preferences (Permission denied); the values are kept in memory";
        if (log.Lines() != std::vector<std::string>{expected}) fault += "wrong warnings\n";
        if (store.All() != Values{{"Level", 2}, {"Tutorial", 1}}) fault += "the values were not kept\n";
        // The old text must be intact: a failed save may not leave the file changed or half
        // written.
        if (ReadFile(path) != R"({"Level": 1})") fault += "the file changed\n";
        if (Names(dir) != std::vector<std::string>{"prefs.json"}) fault += "a file was left behind\n";
        return fault;
    });
}

// A path component that is a plain file gives a different system error from a missing folder.
// Opening is still silent, and the warning comes with the first save.
TEST_F(PrefsFileTest, AFileUnderAFileCannotBeWritten) {
    WriteFile(dir / "plain", "");
    path = (dir / "plain" / "prefs.json").string();
    LogCapture log;
    JsonFilePrefsStore store(path);
    store.SetInt("Level", 2);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{path + ": could not save the preferences (Not a "
                                                           "directory); the values are kept in memory"});
    EXPECT_EQ(store.GetInt("Level"), 2);
}

class PrefsFacadeTest : public ::testing::Test {
protected:
    // The store in use is static and would carry values into the next test.
    void TearDown() override { Prefs::Use(nullptr); }
};

TEST_F(PrefsFacadeTest, RoutesToTheStoreInUse) {
    Prefs::Use(nullptr);
    EXPECT_EQ(Prefs::GetInt("Level"), 0);
    Prefs::SetInt("Level", 3);
    EXPECT_TRUE(Prefs::HasKey("Level"));

    auto store = std::make_shared<MemoryPrefsStore>(Values{{"Level", 7}});
    Prefs::Use(store);
    // The facade shares the caller's object instead of copying it, so a value set through one is
    // visible through the other.
    EXPECT_EQ(&Prefs::Store(), store.get());
    EXPECT_EQ(Prefs::GetInt("Level"), 7);
    EXPECT_EQ(Prefs::GetInt("Coins", -1), -1);
    Prefs::SetInt("Coins", 5);
    EXPECT_EQ(store->GetInt("Coins"), 5);

    // Null brings back an empty in-memory store, not the earlier one.
    Prefs::Use(nullptr);
    EXPECT_FALSE(Prefs::HasKey("Level"));
}

TEST_F(PrefsFacadeTest, ListenersHearChangesOnly) {
    Prefs::Use(nullptr);
    std::vector<std::pair<std::string, int>> heard;
    // The listener captures a local by reference, so it has to be removed before the test returns.
    int id = Prefs::OnChanged([&](const std::string& key, int value) { heard.emplace_back(key, value); });

    Prefs::SetInt("Tutorial", 0); // a new key, even with the value a missing key reads
    Prefs::SetInt("Level", 1);
    Prefs::SetInt("Level", 1); // no change
    Prefs::SetInt("Level", 2);
    Prefs::RemoveOnChanged(id);
    // The value changes, but the removed listener must not hear it.
    Prefs::SetInt("Level", 3);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, int>>{{"Tutorial", 0}, {"Level", 1}, {"Level", 2}}));
    EXPECT_EQ(Prefs::GetInt("Level"), 3);
}

TEST_F(PrefsFacadeTest, AListenerMayRemoveItselfAndSwapTheStore) {
    Prefs::Use(nullptr);
    int calls = 0;
    // Declared before the listener, which reads it by reference when called; by then OnChanged has
    // returned and the id is set.
    int id = 0;
    // The listener drops itself and the current store while SetInt is still notifying, so SetInt
    // may not depend on either surviving the call. The first SetInt brings calls to 1 and leaves a
    // new empty store. In that store Level 2 is a new key, which a listener still registered would
    // hear, so calls staying at 1 proves the removal.
    id = Prefs::OnChanged([&](const std::string&, int) {
        ++calls;
        Prefs::RemoveOnChanged(id);
        Prefs::Use(nullptr);
    });
    Prefs::SetInt("Level", 1);
    Prefs::SetInt("Level", 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Prefs::GetInt("Level"), 2);
}

// A writer of the preferences file is killed at random moments, again and again; after each kill the file
// must read cleanly and hold the last value the writer saw saved, or the one it was saving.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/PrefsFile.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

struct Round {
    int status = 0;
    bool ready = false;
    int start = 0;          // the value the writer read when it opened the file
    std::vector<int> saved; // the values the writer reported as saved, in order
};

// Starts the writer on `path`, kills it `delay` after it has opened the file, and collects what it reported.
Round RunWriter(const std::string& path, std::chrono::microseconds delay) {
    Round round;
    int fds[2];
    if (pipe(fds) != 0) return round;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return round;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl(PREFS_WRITER, PREFS_WRITER, path.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    round.ready = read(fds[0], &round.start, sizeof round.start) == static_cast<ssize_t>(sizeof round.start);
    if (round.ready) std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    waitpid(pid, &round.status, 0);
    // The writer is gone, so the pipe ends once what it wrote has been read.
    int value = 0;
    while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        round.saved.push_back(value);
    close(fds[0]);
    return round;
}

} // namespace

TEST(PrefsDurability, AKilledWriterNeverLeavesABrokenOrStaleFile) {
    const unsigned seed = static_cast<unsigned>(EnvInt("ROADLINK_DURABILITY_SEED", 20240611));
    const int rounds = EnvInt("ROADLINK_DURABILITY_ROUNDS", 200);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set ROADLINK_DURABILITY_SEED to repeat another)");
    std::mt19937 rng(seed);
    // Reading the file cannot harm it: the kills land among the writes, from before the first one on.
    std::uniform_int_distribution<int> delayUs(0, 4000);

    const testsupport::ScratchDir scratch("roadlink-durability");
    const std::string& folder = scratch.Path();
    const std::string path = folder + "/prefs.json";

    int counter = 0;
    int killedMidWrite = 0;
    for (int r = 0; r < rounds; ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        Round round = RunWriter(path, std::chrono::microseconds(delayUs(rng)));
        ASSERT_TRUE(round.ready && WIFSIGNALED(round.status) && WTERMSIG(round.status) == SIGKILL)
            << "the writer stopped on its own, status " << round.status;
        ASSERT_EQ(round.start, counter) << "the writer read another value than the test";
        for (size_t i = 0; i < round.saved.size(); ++i) {
            ASSERT_EQ(round.saved[i], counter + 1 + static_cast<int>(i))
                << "the writer did not continue the count";
        }
        const int confirmed = round.saved.empty() ? counter : round.saved.back();

        eng::LogCapture log;
        eng::JsonFilePrefsStore store(path);
        ASSERT_TRUE(log.Lines().empty()) << log.Lines().front();
        const int value = store.GetInt("Counter");
        // Either the last write the writer saw return, or the one under way when it was killed.
        ASSERT_TRUE(value == confirmed || value == confirmed + 1)
            << "read " << value << ", last saved " << confirmed;
        if (value == confirmed + 1) ++killedMidWrite;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ASSERT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos);
        }
        counter = value;
    }
    EXPECT_GT(counter, 0) << "the writers never wrote: the rounds tested nothing";
    std::printf("%d rounds, counter reached %d, %d kills between a write and its report\n", rounds, counter,
                killedMidWrite);

    // A temporary file left by the last kill goes with the next write.
    {
        eng::JsonFilePrefsStore store(path);
        store.SetInt("Counter", counter + 1);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"prefs.json", "prefs.json.lock"}));
}

// Six processes share one preferences file for 60 rounds, each reading it at start while the others write,
// then writing its own key and two shared ones: no process ever reads a lost key, nothing is set aside and
// no store warns.
TEST(PrefsDurability, ProcessesSharingOneFileLoseNothing) {
    const int writers = EnvInt("ROADLINK_SHARE_WRITERS", 6);
    const int rounds = EnvInt("ROADLINK_SHARE_ROUNDS", 60);
    const int writes = EnvInt("ROADLINK_SHARE_WRITES", 10);

    const testsupport::ScratchDir scratch("roadlink-sharing");
    const std::string& folder = scratch.Path();
    const std::string path = folder + "/prefs.json";

    int lostRounds = 0, warnings = 0, lostKeys = 0, setAside = 0;
    for (int r = 0; r < rounds; ++r) {
        const std::string start = std::to_string(r * writes);
        std::vector<pid_t> pids;
        for (int w = 0; w < writers; ++w) {
            const std::string id = std::to_string(w), count = std::to_string(writes);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                execl(PREFS_WRITER, PREFS_WRITER, "--share", path.c_str(), id.c_str(), start.c_str(),
                      count.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
        bool lost = false;
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << "a writer died, status " << status;
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == 0 || code == 3 || code == 5 || code == 6) << "writer exit " << code;
            if (code == 3) ++warnings;
            if (code == 5 || code == 6) lost = true;
        }
        eng::LogCapture log;
        eng::JsonFilePrefsStore store(path);
        if (!log.Lines().empty()) ++warnings;
        for (int w = 0; w < writers; ++w)
            if (store.GetInt("Writer" + std::to_string(w)) != (r + 1) * writes) ++lostKeys, lost = true;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().find(".damaged") != std::string::npos) {
                ++setAside;
                fs::remove(entry.path());
            }
        if (lost) {
            ++lostRounds;
            // Start the next round from what every writer should hold, so each round is judged on its own.
            for (int w = 0; w < writers; ++w) store.SetInt("Writer" + std::to_string(w), (r + 1) * writes);
            store.SetInt("Tutorial", 1);
        }
    }
    std::printf(
        "%d writers, %d rounds of %d writes: %d rounds lost data (%d keys), %d warnings, %d files set "
        "aside\n",
        writers, rounds, writes, lostRounds, lostKeys, warnings, setAside);
    EXPECT_EQ(lostRounds, 0);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(setAside, 0);
}

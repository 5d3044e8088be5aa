// A fuzz driver for builds without libFuzzer: runs the target over every file of a corpus folder (sorted by
// name), then over seeded random mutations of those files. The same arguments give the same inputs, so a
// failure reproduces. When the process crashes, the input in hand is saved to "<program>-crash.bin" in the
// working folder; run the program with that file (instead of a folder) to replay it.
//
// Every input has a time budget of processor time (BUDGET seconds, 5 unless given). An input that takes
// longer is a finding too: it is saved to "<program>-slow-<N>.bin" (N counts the inputs run, corpus files
// first), named in a line, and the run ends with status 1 once every input has run. An input that takes ten
// times its budget is not waited for: it is saved to "<program>-timeout.bin" and the run stops at once with
// status 3.
//
//   fuzz_target CORPUS_DIR [ITERATIONS=10000 [SEED=1 [BUDGET=5]]]
//   fuzz_target INPUT_FILE [BUDGET=5]
#if !defined(ROADLINK_LIBFUZZER)

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::string;

// The input being run, for the crash handler.
const Bytes* g_current = nullptr;
std::string g_crashFile = "fuzz-crash.bin";

std::string g_program = "fuzz";
double g_budget = 5;    // seconds of processor time per input
long long g_inputs = 0; // inputs run so far
long long g_slow = 0;   // inputs over the budget

bool Save(const std::string& name, const Bytes& input) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    return true;
}

void SaveCurrent() {
    if (!g_current) return;
    if (Save(g_crashFile, *g_current))
        std::fprintf(stderr, "fuzz: crashed; the input (%zu bytes) is saved in %s\n", g_current->size(),
                     g_crashFile.c_str());
}

extern "C" void OnSignal(int sig) {
    SaveCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ten budgets of processor time have gone by in one input: save it and stop, since it may never return.
extern "C" void OnTimeout(int) {
    const std::string name = g_program + "-timeout.bin";
    if (g_current && Save(name, *g_current))
        std::fprintf(stderr, "fuzz: an input (%zu bytes) ran for ten times its budget of %g s; saved in %s\n",
                     g_current->size(), g_budget, name.c_str());
    std::_Exit(3);
}

double ProcessorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void ArmTimeout(double seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(seconds);
    timer.it_value.tv_usec =
        static_cast<suseconds_t>((seconds - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
    setitimer(ITIMER_PROF, &timer, nullptr);
}

void Run(const Bytes& input) {
    const long long index = g_inputs++;
    g_current = &input;
    ArmTimeout(10 * g_budget);
    const double start = ProcessorSeconds();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    const double took = ProcessorSeconds() - start;
    ArmTimeout(0);
    g_current = nullptr;
    if (took <= g_budget) return;
    ++g_slow;
    const std::string name = g_program + "-slow-" + std::to_string(index) + ".bin";
    const bool saved = Save(name, input);
    std::fprintf(stderr, "fuzz: input %lld (%zu bytes) took %.2f s, over its budget of %g s%s%s\n", index,
                 input.size(), took, g_budget, saved ? "; saved in " : "", saved ? name.c_str() : "");
}

// The budget argument: a number of seconds above 0.
bool ParseBudget(const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v > 0) || v > 3600) return false;
    g_budget = v;
    return true;
}

// The end of a run: status 1 when some inputs were over their budget.
int Finish() {
    if (g_slow == 0) return 0;
    std::fprintf(stderr, "fuzz: %lld of %lld inputs were over their budget of %g s\n", g_slow, g_inputs,
                 g_budget);
    return 1;
}

bool ReadFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Words that the script parser reacts to, and number forms at its edges.
const char* const kDictionary[] = {
    "tap-to-play",
    "continue",
    "restart",
    "mode",
    "down",
    "move",
    "up",
    "drag",
    "wait",
    "wait-for",
    "seconds",
    "max",
    "#",
    "\n",
    "\r\n",
    "\r",
    "\t",
    " ",
    "OnLevelCompletedID",
    "OnLevelStartedID",
    "nan",
    "inf",
    "-inf",
    "1e999",
    "1e-60",
    "-0",
    "0x10",
    "1e",
    ".",
    "-",
    "+",
    "e5",
    "0",
    "0.5",
    ".5",
    "3.",
    "10000",
    "10000.001",
    "-10000",
    "3600",
    "3600.5",
    "120",
    "99999999999999999999",
    "1,5",
    "\xEF\xBB\xBF",
    "", // a NUL byte
};

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : _rng(seed) {}

    std::size_t Below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(_rng);
    }

    Bytes Mutate(const std::vector<Bytes>& corpus) {
        Bytes b = corpus.empty() || Below(20) == 0 ? Bytes() : corpus[Below(corpus.size())];
        // Rarely: inputs at the parser's size limits.
        if (Below(2000) == 0) return b + Bytes(4096 + Below(3), Below(2) ? '7' : 'x');
        if (Below(5000) == 0) {
            Bytes big = b.empty() ? Bytes("wait 1\n") : b + "\n";
            while (big.size() <= 1024 * 1024) big += big;
            return big.substr(0, 1024 * 1024 - 1 + Below(3));
        }
        // Mostly one or two changes, so that many inputs stay close to valid scripts and reach deep paths.
        std::size_t steps = 1 + (Below(4) == 0 ? Below(8) : Below(2));
        for (std::size_t s = 0; s < steps; ++s) Step(b, corpus);
        if (b.size() > 64 * 1024) b.resize(64 * 1024);
        return b;
    }

private:
    void Step(Bytes& b, const std::vector<Bytes>& corpus) {
        switch (Below(8)) {
        case 0:
            if (!b.empty()) b[Below(b.size())] ^= static_cast<char>(1u << Below(8));
            break;
        case 1:
            if (!b.empty()) b[Below(b.size())] = static_cast<char>(Below(256));
            break;
        case 2: {
            Bytes ins;
            for (std::size_t n = 1 + Below(8); n > 0; --n) ins += static_cast<char>(Below(256));
            b.insert(Below(b.size() + 1), ins);
            break;
        }
        case 3:
            if (!b.empty()) {
                std::size_t at = Below(b.size());
                b.erase(at, 1 + Below(std::min<std::size_t>(b.size() - at, 16)));
            }
            break;
        case 4:
            if (!b.empty()) {
                std::size_t at = Below(b.size());
                Bytes part = b.substr(at, 1 + Below(std::min<std::size_t>(b.size() - at, 64)));
                b.insert(Below(b.size() + 1), part);
            }
            break;
        case 5:
        case 6: {
            const char* word = kDictionary[Below(std::size(kDictionary))];
            Bytes w = *word ? Bytes(word) : Bytes(1, '\0');
            if (Below(2)) w = " " + w;
            b.insert(Below(b.size() + 1), w);
            break;
        }
        case 7:
            if (!corpus.empty()) {
                const Bytes& other = corpus[Below(corpus.size())];
                if (!other.empty()) {
                    std::size_t at = Below(other.size());
                    b.insert(Below(b.size() + 1), other.substr(at, 1 + Below(other.size() - at)));
                }
            }
            break;
        }
    }

    std::mt19937_64 _rng;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "fuzz")
                  << " CORPUS_DIR [ITERATIONS [SEED [BUDGET]]] | INPUT_FILE [BUDGET]\n";
        return 2;
    }
    g_program = std::filesystem::path(argv[0]).filename().string();
    g_crashFile = g_program + "-crash.bin";
    for (int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL}) std::signal(sig, OnSignal);
    std::signal(SIGPROF, OnTimeout);
    std::set_terminate([] {
        SaveCurrent();
        g_current = nullptr;
        std::abort();
    });

    const std::filesystem::path source = argv[1];
    std::error_code ec;
    if (std::filesystem::is_regular_file(source, ec)) {
        Bytes input;
        if (!ReadFile(source, input)) {
            std::cerr << source.string() << ": cannot be read\n";
            return 2;
        }
        if (argc > 2 && !ParseBudget(argv[2])) {
            std::cerr << "BUDGET must be a number of seconds above 0, at most 3600\n";
            return 2;
        }
        Run(input);
        if (g_slow > 0) return Finish();
        std::cout << "fuzz: " << source.string() << ": ok\n";
        return 0;
    }
    if (!std::filesystem::is_directory(source, ec)) {
        std::cerr << source.string() << ": not a corpus folder or input file\n";
        return 2;
    }
    long long iterations = 10000;
    std::uint64_t seed = 1;
    try {
        if (argc > 2) iterations = std::stoll(argv[2]);
        if (argc > 3) seed = std::stoull(argv[3]);
    } catch (const std::exception&) {
        std::cerr << "ITERATIONS and SEED must be whole numbers\n";
        return 2;
    }
    if (argc > 4 && !ParseBudget(argv[4])) {
        std::cerr << "BUDGET must be a number of seconds above 0, at most 3600\n";
        return 2;
    }

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(source, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Bytes> corpus;
    for (const auto& path : files) {
        Bytes input;
        if (!ReadFile(path, input)) {
            std::cerr << path.string() << ": cannot be read\n";
            return 2;
        }
        corpus.push_back(input);
        Run(corpus.back());
    }

    Mutator mutator(seed);
    for (long long i = 0; i < iterations; ++i) {
        Bytes input = mutator.Mutate(corpus);
        Run(input);
    }
    if (g_slow > 0) return Finish();
    std::cout << "fuzz: " << corpus.size() << " corpus files and " << iterations << " mutations (seed "
              << seed << ", budget " << g_budget << " s an input): ok\n";
    return 0;
}

#endif

// A fuzz driver for builds without libFuzzer: runs the target over every file of a corpus folder (sorted by
// name), then over seeded random mutations of those files. The same arguments give the same inputs, so a
// failure reproduces. When the process crashes, the input in hand is saved to "<program>-crash.bin" in the
// working folder; run the program with that file (instead of a folder) to replay it.
//
//   fuzz_target CORPUS_DIR [ITERATIONS=10000 [SEED=1]]
//   fuzz_target INPUT_FILE
#if !defined(ROADLINK_LIBFUZZER)

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

void SaveCurrent() {
    if (!g_current) return;
    if (std::FILE* f = std::fopen(g_crashFile.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: crashed; the input (%zu bytes) is saved in %s\n", g_current->size(),
                     g_crashFile.c_str());
    }
}

extern "C" void OnSignal(int sig) {
    SaveCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Run(const Bytes& input) {
    g_current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    g_current = nullptr;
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
                  << " CORPUS_DIR [ITERATIONS [SEED]] | INPUT_FILE\n";
        return 2;
    }
    g_crashFile = std::filesystem::path(argv[0]).filename().string() + "-crash.bin";
    for (int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL}) std::signal(sig, OnSignal);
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
        Run(input);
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
    std::cout << "fuzz: " << corpus.size() << " corpus files and " << iterations << " mutations (seed "
              << seed << "): ok\n";
    return 0;
}

#endif

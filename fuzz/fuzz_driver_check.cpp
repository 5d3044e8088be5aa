// A target for checking the fuzz driver's time budget: the input "slow" spends 0.5 s of processor time, the
// input "hang" never returns, any other returns at once.
#include <cstdint>
#include <ctime>
#include <string_view>

namespace {

double ProcessorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input == "slow") {
        const double until = ProcessorSeconds() + 0.5;
        while (ProcessorSeconds() < until) {
        }
    }
    if (input == "hang")
        while (true) ProcessorSeconds();
    return 0;
}

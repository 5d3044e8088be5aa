// Checks a screenshot of the quick level (its cars are all blue): a real picture (not blank), the grass
// around the board, the board's light surface with a dark road on it, and then by phase:
//   win    the end panel's green banner is shown;
//   play   nothing of the end panel is drawn: neither its green (banner, Continue) nor its red (Restart).
//
// usage: screenshot_check win|play FILE.png
// Exit status 0 when every check passes, 1 when one fails (each failure is printed with its counts), 2 when
// the file cannot be read.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

struct Rgb {
    int r, g, b;
};

bool Grass(Rgb p) {
    return p.g > p.r + 25 && p.g > p.b + 5;
}
bool Board(Rgb p) {
    return std::min({p.r, p.g, p.b}) > 205 && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 30;
}
bool Road(Rgb p) {
    int luma = (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
    return luma < 110 && std::abs(p.r - p.g) < 25 && p.b >= p.r - 5;
}
// The banner's win colour (#3aa676), drawn flat on the overlay; Continue has the same.
bool Banner(Rgb p) {
    return std::abs(p.r - 58) <= 10 && std::abs(p.g - 166) <= 10 && std::abs(p.b - 118) <= 10;
}
// The Restart control's red (#d95c4d).
bool RestartRed(Rgb p) {
    return std::abs(p.r - 217) <= 10 && std::abs(p.g - 92) <= 10 && std::abs(p.b - 77) <= 10;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "win") != 0 && std::strcmp(argv[1], "play") != 0)) {
        std::fprintf(stderr, "usage: screenshot_check win|play FILE.png\n");
        return 2;
    }
    const bool won = std::strcmp(argv[1], "win") == 0;
    const char* file = argv[2];
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file, &w, &h, &n, 3);
    if (!data || w < 64 || h < 64) {
        std::fprintf(stderr, "%s: cannot be read as a picture of at least 64x64 pixels\n", file);
        if (data) stbi_image_free(data);
        return 2;
    }
    auto at = [&](int x, int y) { // y from the top
        const unsigned char* p = data + (static_cast<size_t>(y) * w + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    };

    long grass = 0, banner = 0, red = 0, all = static_cast<long>(w) * h;
    double sum = 0, sum2 = 0;
    std::set<int> colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb p = at(x, y);
            banner += Banner(p);
            red += RestartRed(p);
            grass += Grass(p) && !Banner(p);
            double luma = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
            sum += luma;
            sum2 += luma * luma;
            colours.insert((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
        }
    // The board: the middle of the picture, where the camera frames the grid (between the bands of a tall
    // screen, between the columns of a wide one).
    const bool wide = w > h;
    long board = 0, road = 0, region = 0;
    for (int y = h * (wide ? 10 : 25) / 100; y < h * (wide ? 90 : 72) / 100; ++y)
        for (int x = w * (wide ? 30 : 10) / 100; x < w * (wide ? 70 : 90) / 100; ++x) {
            Rgb p = at(x, y);
            board += Board(p);
            road += Road(p);
            ++region;
        }
    stbi_image_free(data);

    double mean = sum / all, deviation = std::sqrt(std::max(0.0, sum2 / all - mean * mean));
    int failures = 0;
    auto check = [&](bool ok, const char* what, double value, double least) {
        std::printf("%-46s %10.4f (at least %.4f)%s\n", what, value, least, ok ? "" : "  FAILED");
        if (!ok) ++failures;
    };
    check(deviation >= 12, "not blank: brightness deviation", deviation, 12);
    check(colours.size() >= 60, "not blank: distinct colours", static_cast<double>(colours.size()), 60);
    check(grass >= all * 0.05, "grass: share of the picture", static_cast<double>(grass) / all, 0.05);
    check(board >= region * 0.10, "board surface: share of the board region",
          static_cast<double>(board) / region, 0.10);
    check(road >= region * 0.004, "dark road: share of the board region", static_cast<double>(road) / region,
          0.004);
    auto checkAtMost = [&](long count, const char* what, double most) {
        double share = static_cast<double>(count) / all;
        bool ok = share <= most;
        std::printf("%-46s %10.4f (at most %.4f)%s\n", what, share, most, ok ? "" : "  FAILED");
        if (!ok) ++failures;
    };
    if (won) {
        check(banner >= all * 0.01, "end banner (win colour): share of the picture",
              static_cast<double>(banner) / all, 0.01);
    } else {
        checkAtMost(banner, "closed end panel: its green on the screen", 0.0005);
        checkAtMost(red, "closed end panel: Restart's red on the screen", 0.0005);
    }
    if (failures) std::fprintf(stderr, "%s: %d check(s) failed (%dx%d)\n", file, failures, w, h);
    return failures ? 1 : 0;
}

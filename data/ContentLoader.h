// Loads and checks the content files. Each file is taken from the overlay folder when it is there, else from
// the shipped folder, so an overlay that holds only pool.json and its levels is enough. Load either returns
// complete content or throws data::ContentError with one line naming the file, the field and what was
// expected.
#pragma once

#include <cstddef>
#include <string>

#include "data/Content.h"
#include "data/ContentError.h"

namespace data {

class ContentLoader {
public:
    static Content Load(const std::string& shippedDir, const std::string& overlayDir = "");
    // Load, but of the pool's levels only the first (the tutorial takes its grid) and the one that level
    // number `levelNumber` plays are read and checked: what a first scene needs. The others are listed in
    // `levelsLater` with their file names only; a Load of the same folders reads and checks them all.
    static Content LoadFirst(const std::string& shippedDir, const std::string& overlayDir, int levelNumber);

    // Largest grid side a level may ask for.
    static constexpr int kMaxGridSide = 64;
    // Largest level or tutorial file, and largest other content file, in bytes; larger ones are refused
    // before they are read.
    static constexpr std::size_t kMaxLevelFileBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;
    // The shortest spawn interval and unit travel time: one physics step, in seconds.
    static constexpr double kMinStepSeconds = 0.02;

private:
    // Every level, or with `levelNumber` those of LoadFirst.
    static Content LoadSome(const std::string& shippedDir, const std::string& overlayDir,
                            const int* levelNumber);
};

} // namespace data

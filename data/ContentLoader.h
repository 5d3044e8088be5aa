// Loads and checks the content files. Each file is taken from the overlay folder when it is there, else from
// the shipped folder, so an overlay that holds only pool.json and its levels is enough. Load either returns
// complete content or throws data::ContentError with one line naming the file, the field and what was
// expected.
#pragma once

#include <string>

#include "data/Content.h"
#include "data/ContentError.h"

namespace data {

class ContentLoader {
public:
    static Content Load(const std::string& shippedDir, const std::string& overlayDir = "");

    // Largest grid side a level may ask for.
    static constexpr int kMaxGridSide = 64;
};

} // namespace data

/*
 * Checks an RGBA buffer against its dimensions before stb_image_write, whose implementation is
 * compiled here, encodes it to disk.
 */
#include "engine/render/Png.h"

#include "engine/Log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace eng::render {

bool WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    // Casting w first keeps the product out of int arithmetic; a 2x3 image needs exactly 24 bytes.
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * h * 4) {
        Log::Error("PNG not written: " + path + ": expected " + std::to_string(w) + "x" + std::to_string(h) +
                   " RGBA pixels, got " + std::to_string(rgba.size()) + " bytes");
        return false;
    }
    if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
        Log::Error("PNG not written: cannot write " + path);
        return false;
    }
    return true;
}

} // namespace eng::render

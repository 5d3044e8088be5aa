// PNG output for screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng::render {

// Writes `rgba` (w * h * 4 bytes, top row first) as a PNG. Logs one error naming the file and returns
// false when the size does not match or the file cannot be written.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

} // namespace eng::render

// Creation of world text.
#pragma once

#include <optional>
#include <string>

#include "engine/Object.h"
#include "engine/WorldText.h"

namespace Utils {

// All its functions are static, so text can be created without adding this component to an object.
class UtilsClass : public eng::Component {
public:
    static constexpr int SortingOrderDefault = 5000;

    // Only the text is required. The default rotation is all zeros, which the implementation turns
    // into the identity.
    static eng::WorldText* CreateWorldText(const std::string& text, eng::GameObject* parent = nullptr,
                                           eng::Vec3 localPosition = {},
                                           eng::Quat rotation = eng::Quat(0, 0, 0, 0), int fontSize = 40,
                                           std::optional<eng::Color> color = std::nullopt,
                                           int sortingOrder = SortingOrderDefault);
    // Same result with the parent first and every argument spelled out; here the color is not
    // optional.
    static eng::WorldText* CreateWorldText(eng::GameObject* parent, const std::string& text,
                                           eng::Vec3 localPosition, eng::Quat rotation, int fontSize,
                                           eng::Color color, int sortingOrder);
};

} // namespace Utils

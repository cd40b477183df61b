#pragma once
// The component a font template carries: the TrueType font labels draw with and its usual size.

#include "engine/core/Component.h"
#include "engine/object/Object.h"

namespace engine {

class Font;

class UIFont : public Component {
public:
    const char* TypeName() const override { return "UIFont"; }
    UIFont();
    ~UIFont() override;
    Ref<Font> dynamicFont;
    int defaultSize = 20;
};

}  // namespace engine

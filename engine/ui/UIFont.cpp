/*
 * Defines construction and destruction here, where Font is a complete type.
 */
#include "engine/ui/UIFont.h"

#include "engine/asset/Font.h"

namespace engine {

UIFont::UIFont() = default;
UIFont::~UIFont() = default;

}  // namespace engine

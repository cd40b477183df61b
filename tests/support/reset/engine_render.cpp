// The text renderer's faces and glyphs (a test counting rasterised glyphs starts from none).

#include "engine/render/Text.h"
#include "tests/support/ProcessState.h"

namespace {

testsupport::ResetStep step(testsupport::ResetOrder::Engine,
                            [] { engine::TextRenderer::ClearIfMade(); });

}  // namespace

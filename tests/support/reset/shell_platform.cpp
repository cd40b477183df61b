// The channel and the audio helper's source and music.

#include "shell/platform/AudioUtil.h"
#include "shell/platform/Extension.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    Extension::AGENT_CODE = Extension::QX;
    Extension::isLoadExAssect = true;
    AudioUtil::Reset();
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace

// The channel, the native answers' receiver and the audio hook the launcher sets.

#include "shell/platform/AudioUtil.h"
#include "shell/platform/Extension.h"
#include "shell/platform/SDKCallback.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    Extension::AGENT_CODE = Extension::QX;
    Extension::isLoadExAssect = true;
    SDKCallback::scripts = {};
    AudioUtil::getAudioClip = nullptr;
    AudioUtil::Reset();
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace

// Bundles from the packaged folder, no bundles built from loose content.

#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/DevContent.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    AssetbundleManager::streamingAssetMode = true;
    AssetbundleManager::persistentMode = false;
    DevContent::Reset();
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace

// Bundles from the packaged folder, no bundles built from loose content, no Lua collector.

#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/DevContent.h"
#include "shell/assets/ResManager.h"
#include "tests/support/ProcessState.h"

namespace {

void Reset() {
    AssetbundleManager::streamingAssetMode = true;
    AssetbundleManager::persistentMode = false;
    ResManager::luaCollect = nullptr;
    DevContent::Reset();
}

testsupport::ResetStep step(testsupport::ResetOrder::Shell, Reset);

}  // namespace

#include "shell/assets/AssetbundleManager.h"

#include "engine/task/Task.h"

namespace {
engine::Task LoadManifest(AssetbundleManager* self, std::function<void()> done) {
    co_await engine::NextFrame{};
    self->manifest = engine::MakeRef<engine::AssetBundleManifest>();
    if (done) done();
}
}  // namespace

void AssetbundleManager::Init(std::function<void()> callback) {
    StartCoroutine(LoadManifest(this, std::move(callback)), "LoadManifest");
}

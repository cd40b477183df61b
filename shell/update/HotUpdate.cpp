#include "shell/update/HotUpdate.h"

#include "engine/task/Task.h"

namespace {
engine::Task ReportNextFrame(HotUpdate* self) {
    co_await engine::NextFrame{};
    if (self->updateCallback) self->updateCallback();
}
}  // namespace

void HotUpdate::CheckHotUpdate(std::function<void()> callback) {
    updateCallback = std::move(callback);
    StartCoroutine(ReportNextFrame(this), "CheckHotUpdate");
}

#include "engine/native/Activity.h"

#include <utility>

namespace engine::native {

namespace {
std::shared_ptr<ActivityBackend>& Current() {
    static std::shared_ptr<ActivityBackend> backend;
    return backend;
}
}  // namespace

std::optional<std::string> Activity::call(const std::string& method,
                                          const std::vector<std::string>& args) {
    // Hold a reference for the call: a backend may be swapped from inside a callback.
    std::shared_ptr<ActivityBackend> backend = Current();
    if (!backend) throw NativeError("no native activity: cannot call " + method);
    return backend->call(method, args);
}

std::shared_ptr<ActivityBackend> Activity::SetBackend(std::shared_ptr<ActivityBackend> backend) {
    return std::exchange(Current(), std::move(backend));
}

std::shared_ptr<ActivityBackend> Activity::Backend() { return Current(); }

}  // namespace engine::native

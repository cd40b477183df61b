/*
 * Keeps a list of calls and a map of replies by method name; a later Answer or Fail for the same
 * method replaces the earlier reply.
 */
#include "engine/native/RecordingActivity.h"

namespace engine::native {

std::optional<std::string> RecordingActivity::call(const std::string& method,
                                                   const std::vector<std::string>& args) {
    calls_.push_back({method, args});
    if (onCall) onCall(calls_.back());
    // Looked up after onCall, so the callback can still set the reply to this very call.
    auto it = replies_.find(method);
    if (it == replies_.end()) return std::nullopt;
    if (it->second.error) throw NativeError(*it->second.error);
    return it->second.result;
}

void RecordingActivity::Answer(const std::string& method, std::optional<std::string> result) {
    replies_[method] = {std::move(result), std::nullopt};
}

void RecordingActivity::Fail(const std::string& method, const std::string& message) {
    replies_[method] = {std::nullopt, message};
}

}  // namespace engine::native

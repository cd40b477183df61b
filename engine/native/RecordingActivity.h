#pragma once
// Activity for tests: records every call in order and answers with canned results or errors.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/native/Activity.h"

namespace engine::native {

class RecordingActivity : public ActivityBackend {
public:
    struct Call {
        std::string method;
        std::vector<std::string> args;
        bool operator==(const Call&) const = default;
    };

    std::optional<std::string> call(const std::string& method,
                                    const std::vector<std::string>& args) override;

    // `method` returns `result` (none: a null string) from now on.
    void Answer(const std::string& method, std::optional<std::string> result);
    // `method` throws NativeError(message) from now on.
    void Fail(const std::string& method, const std::string& message);
    const std::vector<Call>& calls() const { return calls_; }
    void Clear() { calls_.clear(); }
    // Runs on every call, after it was recorded (ordering checks against other events).
    std::function<void(const Call&)> onCall;

private:
    struct Reply {
        std::optional<std::string> result;
        std::optional<std::string> error;
    };
    std::vector<Call> calls_;
    std::map<std::string, Reply> replies_;
};

}  // namespace engine::native

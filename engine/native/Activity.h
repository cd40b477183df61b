#pragma once
// The phone platform's SDK, reached only by calling a method by name on the current activity
// with string arguments. Which implementation answers is chosen at start-up: the desktop
// stand-in (DesktopActivity), a recording one in tests (RecordingActivity), or the Java bridge
// on an Android build (android/AndroidActivity.cpp).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::native {

// A native method that does not exist or failed. Callers let it reach the script that asked.
class NativeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ActivityBackend {
public:
    virtual ~ActivityBackend() = default;
    // Returns the method's string result, or none for methods that return nothing (or a null
    // string). Throws NativeError when the method is missing or fails.
    virtual std::optional<std::string> call(const std::string& method,
                                            const std::vector<std::string>& args) = 0;
};

class Activity {
public:
    // Calls `method` on the current activity. Nothing is cached between calls.
    static std::optional<std::string> call(const std::string& method,
                                           const std::vector<std::string>& args = {});
    // Installs the implementation; returns the previous one. Main thread only.
    static std::shared_ptr<ActivityBackend> SetBackend(std::shared_ptr<ActivityBackend> backend);
    static std::shared_ptr<ActivityBackend> Backend();
};

}  // namespace engine::native

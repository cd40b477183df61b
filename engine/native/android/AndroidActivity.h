#pragma once
// The Android implementation: calls the method by name on the current activity through JNI.
// Built only for Android (__ANDROID__); the desktop build never compiles it.

#include <jni.h>

#include "engine/native/Activity.h"

namespace engine::native {

class AndroidActivity : public ActivityBackend {
public:
    // `vm` from JNI_OnLoad; `activityHolder` the Java class whose static field
    // "currentActivity" holds the running activity (the engine's player class).
    AndroidActivity(JavaVM* vm, const char* activityHolder);
    std::optional<std::string> call(const std::string& method,
                                    const std::vector<std::string>& args) override;

private:
    JavaVM* vm_;
    std::string holder_;
};

}  // namespace engine::native

/*
 * Gathers the desktop activity's options from the settings and makes that activity the backend of
 * Activity.
 */
#include "shell/platform/NativeSetup.h"

#include <memory>

#include "engine/native/Activity.h"
#include "engine/native/DesktopActivity.h"
#include "shell/env/Settings.h"

using engine::native::DesktopActivity;

std::vector<std::string> NativeSetup::SecretValues() {
    std::vector<std::string> out;
    // A secret key without a value adds nothing to the list.
    for (const Settings::Key& k : Settings::Keys())
        if (k.secret)
            if (std::string v = Settings::GetString(k.name); !v.empty()) out.push_back(v);
    return out;
}

bool NativeSetup::InstallDesktop(std::string& error) {
    DesktopActivity::Options options;
    options.deviceId = Settings::GetString("device.id");
    options.secrets = SecretValues();
    if (std::string script = Settings::GetString("native.script"); !script.empty()) {
        // Loading comes before the backend is set, so a script that fails to load leaves the
        // present backend untouched and only fills the error.
        if (!DesktopActivity::LoadScript(script, options.rules, error)) {
            error = "native script: " + error;
            return false;
        }
    }
    engine::native::Activity::SetBackend(std::make_shared<DesktopActivity>(std::move(options)));
    return true;
}

/*
 * Passes phone services on to the current native activity and builds the device identity from its
 * answer or the platform's identifier. The one-way services drop the native answer and let a
 * failure reach the caller; only the Android identifier catches it.
 */
#include "shell/platform/Extension.h"

#include "engine/native/Activity.h"
#include "engine/native/DeviceIdentity.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/env/Settings.h"

using engine::native::Activity;
using engine::native::DeviceIdentity;

void Extension::gotoRecharge() { Activity::call("gotoRecharge", {GameConfig::rechargeUrl}); }

void Extension::openUrl(const std::string& url) { Activity::call("openUrl", {url}); }

void Extension::joinQQGroup() {
    Activity::call("joinQQGroup", {Settings::GetString("chat.group_key")});
}

void Extension::copyTextToClipboard(const std::string& str) {
    Activity::call("copyTextToClipboard", {str});
}

std::string Extension::getAndroidDeviceId() {
    try {
        std::optional<std::string> id = Activity::call("getDeviceID");
        // An empty answer counts the same as no answer, so a bare "imei_" is never returned.
        if (id && !id->empty()) return "imei_" + *id;
        return "u_a1_" + DeviceIdentity::UniqueIdentifier();
    } catch (const std::exception& e) {
        // The failure ends here: it is logged, and the differing prefix lets it be told apart
        // later.
        Logger::LogError(e.what());
        return "u_a2_" + DeviceIdentity::UniqueIdentifier();
    }
}

std::string Extension::getDeviceId() {
    std::string id = getAndroidDeviceId();
    if (!id.empty()) return id;
    return "u_other_" + DeviceIdentity::UniqueIdentifier();
}

std::string Extension::getIOSDeviceId() { return "u_i1_" + DeviceIdentity::UniqueIdentifier(); }

/*
 * Answers path, content URL and network questions afresh at each call, and can put the changeable
 * switches back to their starting values.
 */
#include "shell/env/AppConst.h"

#include "engine/core/Application.h"
#include "shell/env/Wiring.h"

std::string AppConst::AppRoot() { return engine::Application::dataPath + "/"; }

std::string AppConst::WebUrl() {
    // Gives an empty string until the wiring table has a webUrl.
    const auto& url = Wiring::Get().webUrl;
    return url ? url() : std::string();
}

bool AppConst::NetAvailable() {
    return engine::Application::internetReachability != engine::NetworkReachability::NotReachable;
}

bool AppConst::IsWifi() {
    return engine::Application::internetReachability ==
           engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

// Repeats the header's initialisers, so both must change together.
void AppConst::Reset() {
    DebugMode = false;
    LuaBundleMode = true;
    PlaySpeed = 1;
    Version = "29999";
    RemoteVersion.reset();
    IsShowFps = false;
    channel.clear();
    osDir = "Android";
}

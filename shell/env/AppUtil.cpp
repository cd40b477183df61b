/*
 * Works out the platform's content and data folders and offers small services to the rest of the
 * shell. Network questions go to AppConst and memory clearing goes through the wiring table, so
 * nothing here refers to the script runtime directly.
 */
#include "shell/env/AppUtil.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/io/Md5.h"
#include "shell/env/AppConst.h"
#include "shell/env/Wiring.h"

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

std::string AppUtil::AppContentPath() {
    using engine::Application;
    using engine::RuntimePlatform;
    // Android keeps the assets inside the application archive, so this is a jar URL and not a path
    // that plain file calls can open.
    if (Application::platform == RuntimePlatform::Android)
        return "jar:file://" + Application::dataPath + "!/assets/";
    if (Application::platform == RuntimePlatform::IPhonePlayer)
        return Application::dataPath + "/Raw/";
    return Application::dataPath + "/StreamingAssets/";
}

bool AppUtil::NetAvailable() { return AppConst::NetAvailable(); }
bool AppUtil::IsWifi() { return AppConst::IsWifi(); }

void AppUtil::ClearMemory() {
    const Wiring& w = Wiring::Get();
    // Either hook may be unset, and its step is then skipped.
    if (w.unloadUnusedAssets) w.unloadUnusedAssets();
    if (w.luaFullGc) w.luaFullGc();
}

std::string AppUtil::DataPath() {
    using engine::Application;
    std::string game = Lower(AppConst::AppName);
    // Tested before debug mode, so a mobile device uses its persistent folder in both cases.
    if (Application::isMobilePlatform()) return Application::persistentDataPath + "/" + game + "/";
    if (AppConst::DebugMode) return Application::dataPath + "/StreamingAssets/";
    if (Application::platform == engine::RuntimePlatform::OSXEditor) {
        const std::string& d = Application::dataPath;
        // The game folder goes beside the data folder: "/proj/Assets" gives the prefix "/proj/".
        // Without a slash the prefix is empty.
        size_t slash = d.rfind('/');
        return d.substr(0, slash == std::string::npos ? 0 : slash + 1) + game + "/";
    }
    return "c:/" + game + "/";
}

std::string AppUtil::Md5(const std::string& source) { return engine::io::Md5Hex(source); }

std::string AppUtil::Md5file(const std::string& file) {
    std::string error;
    std::optional<std::string> digest = engine::io::Md5File(file, &error);
    // A file that cannot be hashed throws, so callers never get an empty digest for it.
    if (!digest) throw std::runtime_error("md5file() fail, error:" + error);
    return *digest;
}

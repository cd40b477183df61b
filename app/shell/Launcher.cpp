// Launch of the client: folders, settings, the start scene, the frame loop.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/shell/Launcher.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "shell/env/AppConst.h"
#include "shell/env/ContentLimits.h"
#include "shell/env/FileUtils.h"
#include "shell/boot/GameStart.h"
#include "shell/env/LuaConst.h"
#include "shell/env/Settings.h"
#include "shell/boot/ShowFPS.h"
#include "shell/env/StartupStatus.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioRegistry.h"
#include "engine/native/ControlInput.h"
#include "engine/render/GUI.h"
#include "engine/ui/Input.h"
#include "engine/ui/RenderSystem.h"
#include "engine/ui/UIRegistry.h"
#include "shell/anim/AnimRegistry.h"
#include "shell/assets/ResManager.h"
#include "shell/assets/ResourceManager.h"
#include "shell/env/GameConfig.h"
#include "shell/platform/AudioUtil.h"
#include "shell/script/LuaManager.h"
#include "shell/platform/NativeSetup.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/StartScene.h"
#include "shell/ui/WidgetRegistry.h"

namespace fs = std::filesystem;
using engine::Application;
using engine::Log;

namespace {

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/client-shell";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/client-shell";
    return (fs::temp_directory_path() / "client-shell").string();
}

bool IsArchive(const std::string& p) {
    return fs::is_regular_file(p);
}

bool HasSoundOutput() {
    std::error_code ec;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && fs::exists(std::string(run) + "/pulse/native", ec))
        return true;
    return fs::exists("/dev/snd", ec) && !fs::is_empty("/dev/snd", ec);
}

int Fatal(const std::string& line) {
    Log::Error(line);
    return 1;
}

// The start scene: the UI root (toolkit root, four layers, panel manager), then the boot object.
void BuildStartScene() {
    StartScene::BuildUIRoot(engine::Screen::width, engine::Screen::height);
    auto boot = engine::GameObject::Create("GameManager");
    boot->AddComponent<GameStart>();
    boot->AddComponent<ShowFPS>();
}

}  // namespace

int RunShell(const ShellOptions& opt, const LaunchHooks& hooks) {
    if (!opt.logFile.empty() && !Log::SetFile(opt.logFile))
        return Fatal("cannot open log file " + opt.logFile);
    if (opt.headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    } else if (!HasSoundOutput()) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // no card and no sound server: stay quiet
    }

    // Folders.
    std::string exeDir = ExecutableDir();
    std::string packaged = opt.packaged.empty() ? exeDir + "/StreamingAssets" : opt.packaged;
    std::error_code ec;
    if (!opt.packaged.empty() && !fs::exists(packaged))
        return Fatal("packaged folder not found: " + packaged);
    packaged = fs::absolute(packaged, ec).lexically_normal().string();
    bool android = opt.platform == "android";
    Application::platform = android ? engine::RuntimePlatform::Android : engine::RuntimePlatform::LinuxPlayer;
    if (android && IsArchive(packaged)) {
        Application::dataPath = packaged;
        Application::streamingAssetsPath = "jar:file://" + packaged + "!/assets";
    } else {
        if (IsArchive(packaged))
            return Fatal("an application package needs --platform android: " + packaged);
        Application::dataPath = exeDir;
        Application::streamingAssetsPath = packaged;
    }
    std::string data = opt.data.empty() ? DefaultDataDir() : opt.data;
    fs::create_directories(data, ec);
    if (ec) return Fatal("cannot create the persistent folder " + data + ": " + ec.message());
    Application::persistentDataPath = fs::absolute(data, ec).lexically_normal().string();

    // Settings: the packaged file, then the command line.
    std::string error;
    std::string settingsFile = (android && IsArchive(packaged)) ? exeDir + "/settings.toml"
                                                                : packaged + "/settings.toml";
    if (!Settings::LoadFile(settingsFile, error)) return Fatal("settings: " + error);
    for (const auto& s : opt.sets)
        if (!Settings::Assign(s, error)) return Fatal(error);
    ApplyContentLimits();
    Application::version = Settings::GetString("app.version");
    AppConst::DebugMode = opt.debug || Settings::GetBool("app.debug");
    LuaManager::watch = opt.watch && AppConst::DebugMode;
    if (opt.watch && !AppConst::DebugMode) Log::Warning("--watch works in debug mode only: ignored");
    AppConst::IsShowFps = Settings::GetBool("app.show_fps");
    if (auto pos = opt.size.find('x'); pos != std::string::npos) {
        engine::Screen::width = std::atoi(opt.size.c_str());
        engine::Screen::height = std::atoi(opt.size.c_str() + pos + 1);
    }
    if (engine::Screen::width <= 0 || engine::Screen::height <= 0)
        return Fatal("--size expects WxH, got " + opt.size);

    std::vector<std::string> resourceDirs;
    std::stringstream dirs(Settings::GetString("resources.dev_dirs"));
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty()) resourceDirs.push_back(dir);
    engine::Resources::SetExtraFolders(std::move(resourceDirs));
    LuaConst::InitPaths();
    FileUtils::ResetPath();
    GameConfig::ApplySettings();
    ResourceManager::ApplySettings();
    if (!NativeSetup::InstallDesktop(error)) return Fatal(error);
    AudioUtil::getAudioClip = [](const std::string& p) { return ResManager::Ins()->getAudioClip(p); };
    engine::ui::RegisterComponents(engine::ComponentRegistry::Get());
    engine::audio::RegisterComponents(engine::ComponentRegistry::Get());
    RegisterScriptComponents(engine::ComponentRegistry::Get());
    RegisterUIWidgetComponents(engine::ComponentRegistry::Get());
    RegisterAnimComponents(engine::ComponentRegistry::Get());
    engine::PlayerPrefs::Open(Application::persistentDataPath + "/playerprefs.json");
    Log::Info("shell: packaged " + Application::streamingAssetsPath + ", persistent " +
              Application::persistentDataPath + (AppConst::DebugMode ? ", debug" : ""));

    engine::Scene scene;
    std::unique_ptr<engine::Clock> clock;
    if (opt.fast) {
        clock = std::make_unique<engine::FixedClock>(1.0 / 60.0);
    } else {
        clock = std::make_unique<engine::RealClock>();
    }
    engine::Player player(scene, clock.get());

    engine::RenderSystem::Options render;
    bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    // Headless runs draw offscreen, which rasterises only the frames a screenshot is taken of.
    render.backend = opt.headless || !hasDisplay ? engine::RenderBackend::Offscreen : engine::RenderBackend::Window;
    for (std::string shot : opt.screenshots) {
        long frame = 1;
        if (auto at = shot.rfind('@'); at != std::string::npos) {
            frame = std::atol(shot.c_str() + at + 1);
            shot.resize(at);
        }
        render.screenshots.push_back({shot, frame});
    }
    render.width = engine::Screen::width;
    render.height = engine::Screen::height;
    engine::RenderSystem::Attach(player, render);
    engine::Audio::Init(engine::Audio::Backend::Sdl, opt.headless);
    engine::Audio::Attach(player);
    ShowFPS::drawLabel = [](const engine::Rect& r, const std::string& t, const ShowFPS::TextStyle& s) {
        engine::GUI::Label(r, t, engine::GUIStyle{s.fontSize, s.textColor});
    };

    std::unique_ptr<engine::native::ControlInput> control;
    if (opt.control) {
        control = std::make_unique<engine::native::ControlInput>();
        control->onFocus = [&player](bool focus) { player.PostFocus(focus); };
        control->onPause = [&player](bool pause) { player.PostPause(pause); };
        using P = engine::native::ControlInput::Pointer;
        control->onPointer = [](P kind, float x, float y) {
            if (kind == P::Press) engine::Input::SimulatePress({x, y});
            else if (kind == P::Move) engine::Input::SimulateMove({x, y});
            else engine::Input::SimulateRelease({x, y});
        };
        control->onKey = [](int key) { engine::Input::SimulateKey(static_cast<engine::KeyCode>(key)); };
        control->onText = [](const std::string& text) { engine::Input::SimulateText(text); };
        control->onScreenshot = [](const std::string& path) {
            if (auto* rs = engine::RenderSystem::Instance()) rs->RequestScreenshot(path);
        };
        player.AddHook(engine::FramePhase::Input, [&] { control->Poll(); });
    }
    BuildStartScene();
    if (hooks.onStart) hooks.onStart(player);
    if (hooks.onFrame) player.AddHook(engine::FramePhase::EndOfFrame, [&] { hooks.onFrame(player); });

    engine::Player::Limits limits;
    limits.frames = opt.frames;
    limits.seconds = opt.seconds;
    limits.uncapped = opt.fast;
    player.Run(limits);
    scene.Clear();
    engine::Audio::Shutdown();
    engine::Log::SetFile("");

    if (StartupStatus::Failed() && (opt.headless || opt.frames >= 0 || opt.seconds >= 0)) {
        Log::Error(StartupStatus::Failure());
        return 1;
    }
    return 0;
}

// Launch of the client: the boot order below, the frame loop, then the teardown of everything
// the boot brought up, in reverse order.

#include "app/shell/Launcher.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/asset/AudioRegistry.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/core/Application.h"
#include "engine/core/FrameStats.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"
#include "engine/files/Files.h"
#include "engine/inspect/FieldSetter.h"
#include "engine/inspect/SceneTree.h"
#include "engine/lua/Loader.h"
#include "engine/lua/debug/DapServer.h"
#include "engine/lua/debug/Debugger.h"
#include "engine/native/Activity.h"
#include "engine/native/ControlInput.h"
#include "engine/render/GUI.h"
#include "engine/render/Text.h"
#include "engine/ui/Input.h"
#include "engine/ui/RenderSystem.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIWidget.h"
#include "shell/anim/AnimRegistry.h"
#include "shell/assets/ResManager.h"
#include "shell/bind/Bind.h"
#include "shell/boot/GameStart.h"
#include "shell/boot/ShowFPS.h"
#include "shell/env/AppConst.h"
#include "shell/env/ContentLimits.h"
#include "shell/env/FileUtils.h"
#include "shell/env/GameConfig.h"
#include "shell/env/LuaConst.h"
#include "shell/env/Settings.h"
#include "shell/env/StartupStatus.h"
#include "shell/env/Wiring.h"
#include "shell/platform/AudioUtil.h"
#include "shell/platform/NativeSetup.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/StartScene.h"
#include "shell/ui/UIManager.h"
#include "shell/ui/WidgetRegistry.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Boot};
}  // namespace

namespace fs = std::filesystem;
using engine::Application;
using engine::Log;

namespace {

// Reading the kernel's link gives the real program path whatever the working directory or PATH.
// Only when the link cannot be read does the working directory stand in for it.
std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

// Used when no --data was given. A variable that is set but empty counts as unset, so the search
// moves on: with HOME=/home/u alone the result is /home/u/.local/share/client-shell, and with
// neither variable it lies under the temporary folder.
std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::string(x) + "/client-shell";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/client-shell";
    return (fs::temp_directory_path() / "client-shell").string();
}

// Judged by file type alone, without opening the file. A path that does not exist gives false.
bool IsArchive(const std::string& p) { return fs::is_regular_file(p); }

// A guess from the environment and the file system that opens no device: a named sound server,
// then a server socket in the runtime folder, then any entry under /dev/snd. ChooseDrivers picks
// the dummy driver when all three come up empty.
bool HasSoundOutput() {
    std::error_code ec;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR");
        run && fs::exists(std::string(run) + "/pulse/native", ec))
        return true;
    return fs::exists("/dev/snd", ec) && !fs::is_empty("/dev/snd", ec);
}

// The screen point (pixels from the top-left) of a control line's object: the centre of its
// widget's rectangle, or of its transform when it has no widget.
std::optional<engine::Vector2> ScreenPointOf(const std::string& path) {
    engine::GameObject* go = engine::GameObject::Find(path);
    // An object that is missing or inactive, itself or through a parent, has no point, and the
    // control line's lookup then reports failure.
    if (!go || !go->activeInHierarchy()) return std::nullopt;
    engine::Vector3 centre = go->transform()->position();
    if (auto* w = go->GetComponent<engine::UIWidget>()) {
        engine::Vector3 c[4];
        w->worldCorners(c);
        // Corners 0 and 2 are opposite, so their mean is the centre even when the widget's pivot
        // is elsewhere: (0, 0) and (100, 40) give (50, 20).
        centre = engine::Vector3{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, c[0].z};
    }
    return engine::UICamera::WorldToScreen(centre);
}

// Looked up at each use instead of being kept, so a control line gets the current manager's state,
// or null while there is no manager.
lua_State* ScriptState() { return LuaManager::Instance ? LuaManager::Instance->Lua() : nullptr; }

// "@dump": the tree's text written atomically, so that whoever waits for the file never reads
// half of it.
bool DumpScene(const std::string& path, const std::string& file, std::string& detail) {
    std::string text;
    engine::inspect::TreeCount count;
    if (!engine::inspect::DumpText(ScriptState(), path, text, detail, {}, &count)) return false;
    if (!engine::io::WriteFileAtomic(file, text, &detail)) return false;
    // On success the detail carries the count instead of an error, for example "12 objects, 3 left
    // out".
    detail = std::to_string(count.objects) + " objects";
    if (count.omitted) detail += ", " + std::to_string(count.omitted) + " left out";
    return true;
}

// The focus and pause callbacks hold the player by reference, so the control input must go before
// the player. The teardown order sees to that, since AttachControl registers its undo after
// CreatePlayer.
void WireControl(engine::native::ControlInput& control, engine::Player& player) {
    using Pointer = engine::native::ControlInput::Pointer;
    control.onFocus = [&player](bool focus) { player.PostFocus(focus); };
    control.onPause = [&player](bool pause) { player.PostPause(pause); };
    control.onPointer = [](Pointer kind, float x, float y) {
        if (kind == Pointer::Press) engine::Input::SimulatePress({x, y});
        else if (kind == Pointer::Move) engine::Input::SimulateMove({x, y});
        else engine::Input::SimulateRelease({x, y});
    };
    control.onKey = [](int key) { engine::Input::SimulateKey(static_cast<engine::KeyCode>(key)); };
    control.onText = [](const std::string& text) { engine::Input::SimulateText(text); };
    control.onScreenshot = [](const std::string& path) {
        if (auto* rs = engine::RenderSystem::Instance()) rs->RequestScreenshot(path);
    };
    // ShowOverlay refuses unless AttachRenderer allowed the overlay, which it does from the debug
    // mode; the reason goes back to the control line through why.
    control.onOverlay = [](bool on, std::string& why) {
        auto* rs = engine::RenderSystem::Instance();
        if (rs && rs->ShowOverlay(on)) return true;
        why = "the overlay is shown in debug mode only (--debug)";
        return false;
    };
    control.onQuit = [] { Application::Quit(); };
    control.onDump = DumpScene;
    control.onSet = [](const std::string& target, const std::string& value, std::string& detail) {
        // The field's text after the change is collected apart from detail and copied over only on
        // success.
        std::string now;
        if (!engine::inspect::SetFieldText(ScriptState(), target, value, now, detail)) return false;
        detail = now;
        return true;
    };
    control.locate = [](const std::string& path, float& x, float& y) {
        auto at = ScreenPointOf(path);
        // On failure x and y stay untouched, so the caller must look at the result before using
        // them.
        if (!at) return false;
        x = at->x;
        y = at->y;
        return true;
    };
    // Ready means that the object exists and is active along with its parents; it need not have a
    // widget or be on screen.
    control.isReady = [](const std::string& path) {
        engine::GameObject* go = engine::GameObject::Find(path);
        return go && go->activeInHierarchy();
    };
}

// One launch. Each step of the boot order either succeeds or logs its fatal line and stops
// the launch; a step that brings up something long-lived registers how to take it down, and
// the launch ends by taking everything down newest first, before any static destructor runs.
class Launch {
public:
    Launch(const ShellOptions& opt, const LaunchHooks& hooks) : opt_(opt), hooks_(hooks) {}
    // When a boot step fails, Run returns without tearing down and the steps that did succeed are
    // undone here. After a full run the list is already empty and this call does nothing.
    ~Launch() {
        TearDown();
        if (logFileOpen_) Log::SetFile("");  // last: the teardown and the exit status log too
    }

    int Run() {
        using Step = bool (Launch::*)();
        // Later steps lean on earlier ones without checking: LoadSettings needs the packaged
        // folder, AttachRenderer reads the debug mode and screen size set by ApplySwitches, and
        // the Attach steps dereference the player. A new step has to stand after everything it
        // reads.
        static constexpr Step kBootOrder[] = {
            &Launch::OpenLogFile,       // first, so that every later line reaches it
            &Launch::ChooseDrivers,     // SDL's video and audio drivers, before anything opens
            &Launch::ResolveFolders,    // packaged, data and persistent folders
            &Launch::LoadSettings,      // the packaged settings file, then --set
            &Launch::ApplySwitches,     // version, debug and FPS switches, screen size
            &Launch::StartProfiler,     // --profile: the trace file, before the first frame
            &Launch::DerivePaths,       // Lua and content paths, config and resource settings
            &Launch::InstallNativeSdk,  // the desktop stand-in of the phone SDK
            &Launch::RegisterClasses,   // template components
            &Launch::WireHooks,         // the hooks of lower libraries (Wiring), all at once
            &Launch::OpenPlayerPrefs,   // the preferences file in the persistent folder
            &Launch::CreatePlayer,      // the scene, its clock and the frame loop
            &Launch::AttachRenderer,    // window, offscreen or null back-end
            &Launch::AttachAudio,       // the mixer; the device opens with the first sound
            &Launch::AttachControl,     // --control lines on standard input
            &Launch::AttachDebugger,    // --debugger: the scripts' debug server
            &Launch::BuildStartScene,   // UI root and the boot object, whose steps boot the rest
        };
        for (Step step : kBootOrder)
            if (!(this->*step)()) return 1;
        RunFrames();
        // Called here as well as in the destructor so that ExitStatus can log its failure line
        // after whatever the teardown logs.
        TearDown();
        return ExitStatus();  // the log file closes after this line
    }

private:
    // Returns false so that a step can log and stop the launch in one return statement.
    bool Fatal(const std::string& line) {
        kLog.Error(line);
        return false;
    }
    // Call it only once the thing to undo exists, because the undo runs even if a later part of
    // the same step fails.
    void OnTearDown(std::function<void()> undo) { teardown_.push_back(std::move(undo)); }
    void TearDown() {
        while (!teardown_.empty()) {
            // The entry leaves the list before it runs, so no undo can run twice, and one that
            // registers another undo has it run next.
            auto undo = std::move(teardown_.back());
            teardown_.pop_back();
            undo();
        }
    }

    bool OpenLogFile() {
        if (opt_.logFile.empty()) return true;
        if (!Log::SetFile(opt_.logFile)) return Fatal("cannot open log file " + opt_.logFile);
        // Set only after the file opened, so the destructor does not reset the log's file for a
        // launch that never set one.
        logFileOpen_ = true;
        return true;
    }

    bool ChooseDrivers() {
        if (opt_.headless) {
            // The last argument 0 keeps a value already in the environment, so a driver chosen by
            // the user wins over these defaults here and below.
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
        } else if (!HasSoundOutput()) {
            setenv("SDL_AUDIODRIVER", "dummy", 0);  // no card and no sound server: stay quiet
        }
        return true;
    }

    bool ResolveFolders() {
        exeDir_ = ExecutableDir();
        packaged_ = opt_.packaged.empty() ? exeDir_ + "/StreamingAssets" : opt_.packaged;
        std::error_code ec;
        // Only a folder named on the command line is checked here; the default beside the
        // executable is not.
        if (!opt_.packaged.empty() && !fs::exists(packaged_))
            return Fatal("packaged folder not found: " + packaged_);
        // From here on the path no longer depends on the working directory. Started in
        // /opt/app/bin, "../pkg/./assets" becomes /opt/app/pkg/assets.
        packaged_ = fs::absolute(packaged_, ec).lexically_normal().string();
        android_ = opt_.platform == "android";
        Application::platform =
            android_ ? engine::RuntimePlatform::Android : engine::RuntimePlatform::LinuxPlayer;
        if (android_ && IsArchive(packaged_)) {
            Application::dataPath = packaged_;
            Application::streamingAssetsPath = "jar:file://" + packaged_ + "!/assets";
        } else {
            if (IsArchive(packaged_))
                return Fatal("an application package needs --platform android: " + packaged_);
            Application::dataPath = exeDir_;
            Application::streamingAssetsPath = packaged_;
        }
        std::string data = opt_.data.empty() ? DefaultDataDir() : opt_.data;
        // A folder that already exists is no error, and missing parents are created too.
        fs::create_directories(data, ec);
        if (ec) return Fatal("cannot create the persistent folder " + data + ": " + ec.message());
        Application::persistentDataPath = fs::absolute(data, ec).lexically_normal().string();
        return true;
    }

    bool LoadSettings() {
        std::string error;
        // A package is a single file with no path beneath it to open directly, so its settings
        // come from beside the executable.
        std::string file = (android_ && IsArchive(packaged_)) ? exeDir_ + "/settings.toml"
                                                              : packaged_ + "/settings.toml";
        if (!Settings::LoadFile(file, error)) return Fatal("settings: " + error);
        // Applied after the file and in command-line order; the first assignment that is rejected
        // stops the launch.
        for (const auto& s : opt_.sets)
            if (!Settings::Assign(s, error)) return Fatal(error);
        // The first undo registered and therefore the last to run, which leaves the settings
        // readable for every other undo.
        OnTearDown([] { Settings::Reset(); });
        // First, so that every later line follows it.
        if (!Log::Configure(Settings::GetString("log.domains"), error))
            return Fatal("settings: log.domains: " + error);
        Log::SetShowDomain(Settings::GetBool("log.show_domain"));
        OnTearDown([] { Log::ResetDomains(); });
        return true;
    }

    bool ApplySwitches() {
        ApplyContentLimits();
        // The settings are loaded by now, and these limits must be in place before the start scene
        // creates its first label.
        TextContentLimits text = TextLimitsFromSettings();
        engine::UILabel::SetMaxChars(static_cast<size_t>(text.labelMaxChars));
        engine::TextLimits pixels;
        pixels.maxPixels = text.textMaxPixels;
        engine::TextRenderer::SetLimits(pixels);
        Application::version = Settings::GetString("app.version");
        // The switch can turn debug mode on but not off when the setting has it on. It is decided
        // before the watch flag below, which depends on it.
        AppConst::DebugMode = opt_.debug || Settings::GetBool("app.debug");
        LuaManager::watch = opt_.watch && AppConst::DebugMode;
        if (opt_.watch && !AppConst::DebugMode)
            kLog.Warning("--watch works in debug mode only: ignored");
        AppConst::IsShowFps = Settings::GetBool("app.show_fps");
        if (auto pos = opt_.size.find('x'); pos != std::string::npos) {
            // atoi stops at the first character that is no digit, so "720x1280" gives 720 here and
            // 1280 from the character after the x. Text that is no number gives 0, which the check
            // below refuses.
            engine::Screen::width = std::atoi(opt_.size.c_str());
            engine::Screen::height = std::atoi(opt_.size.c_str() + pos + 1);
        }
        if (engine::Screen::width <= 0 || engine::Screen::height <= 0)
            return Fatal("--size expects WxH, got " + opt_.size);
        return true;
    }

    bool StartProfiler() {
        engine::profile::FrameRange range;
        // A range without --profile is only warned about and never parsed; with --profile a
        // malformed one is fatal. No range at all leaves the default one.
        if (!opt_.profileFrames.empty()) {
            if (opt_.profile.empty()) {
                kLog.Warning("--profile-frames works with --profile only: ignored");
            } else if (!engine::profile::FrameRange::Parse(opt_.profileFrames, range)) {
                return Fatal("--profile-frames expects A-B (frames from 1, A <= B) or A-, got " +
                             opt_.profileFrames);
            }
        }
        if (opt_.profile.empty()) return true;
        std::string error;
        if (!engine::profile::StartTrace(opt_.profile, range, &error))
            return Fatal("--profile: " + error);
        kLog.Info("profile: tracing frames {} to {}", range.Text(), opt_.profile);
        // Registered before the player exists, so the trace is closed after the player, renderer
        // and scripts are gone. An empty line from a successful stop is not logged.
        OnTearDown([] {
            bool ok = true;
            std::string line = engine::profile::StopTrace(&ok);
            if (!ok) kLog.Error(line);
            else if (!line.empty()) kLog.Info(line);
        });
        return true;
    }

    bool DerivePaths() {
        std::vector<std::string> resourceDirs;
        std::stringstream dirs(Settings::GetString("resources.dev_dirs"));
        // Folders are separated by colons and empty parts are skipped, so "a::b" gives a and b.
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty()) resourceDirs.push_back(dir);
        engine::Resources::SetExtraFolders(std::move(resourceDirs));
        LuaConst::InitPaths();
        FileUtils::ResetPath();
        GameConfig::ApplySettings();
        ResourceManager::ApplySettings();
        return true;
    }

    bool InstallNativeSdk() {
        std::string error;
        if (!NativeSetup::InstallDesktop(error)) return Fatal(error);
        OnTearDown([] { engine::native::Activity::SetBackend(nullptr); });
        return true;
    }

    // Done before the start scene is built, so that its content finds the classes registered. No
    // undo is registered, and each launch in the same process registers them again.
    bool RegisterClasses() {
        engine::ui::RegisterComponents(engine::ComponentRegistry::Get());
        engine::audio::RegisterComponents(engine::ComponentRegistry::Get());
        RegisterScriptComponents(engine::ComponentRegistry::Get());
        RegisterUIWidgetComponents(engine::ComponentRegistry::Get());
        RegisterAnimComponents(engine::ComponentRegistry::Get());
        return true;
    }

    // Every hook by which a lower library reaches a higher one (shell/env/Wiring.h), in one
    // table: filled here, emptied at the take-down.
    bool WireHooks() {
        // The callbacks that capture this read debugger_ when they are called, not now, which is
        // why they can be set before AttachDebugger has run.
        Wiring& w = Wiring::Get();
        GameStart::Wire(w);
        w.audioClip = [](const std::string& p) { return ResManager::Ins()->getAudioClip(p); };
        w.bindShell = bind::BindAll;
        w.resetShell = bind::ResetScriptState;
        w.drawLabel = [](const engine::Rect& r, const std::string& t, int size,
                         const engine::Color& color) {
            engine::GUI::Label(r, t, engine::GUIStyle{size, color});
        };
        // The script debugger, when AttachDebugger made one (--debugger).
        w.stateOpened = [this](lua_State* L) {
            if (!debugger_) return;
            debugger_->Attach(L);
            // Only the first script state waits. The flag is set before the wait, so a state
            // opened later, such as after a script restart, attaches and goes straight on.
            if (debuggerWait_ && !debuggerWaited_) {
                debuggerWaited_ = true;
                debugger_->WaitForConfiguration();
            }
        };
        w.stateClosing = [this](lua_State* L) {
            if (debugger_) debugger_->Detach(L);
        };
        // Some hooks capture this launch and would dangle after it. Their undo is registered
        // before the player's, so they still work while the scene's objects are destroyed.
        OnTearDown(Wiring::Clear);
        return true;
    }

    bool OpenPlayerPrefs() {
        // Needs the persistent folder from ResolveFolders, which has created it by now.
        engine::PlayerPrefs::Open(Application::persistentDataPath + "/playerprefs.json");
        kLog.Info("shell: packaged {}, persistent {}{}", Application::streamingAssetsPath,
                  Application::persistentDataPath, (AppConst::DebugMode ? ", debug" : ""));
        return true;
    }

    bool CreatePlayer() {
        if (opt_.fast) {
            // Each frame advances the game by exactly 1/60 s however long it took, so 600 frames
            // are 10 s of game time on a slow or a fast machine.
            clock_ = std::make_unique<engine::FixedClock>(1.0 / 60.0);
        } else {
            clock_ = std::make_unique<engine::RealClock>();
        }
        scene_ = std::make_unique<engine::Scene>();
        player_ = std::make_unique<engine::Player>(*scene_, clock_.get());
        if (!opt_.frameStats.empty()) {
            frameStats_ = std::make_unique<engine::FrameStats>();
            std::string error;
            // A dash skips the file but still collects the times, so the summary is logged at the
            // end.
            if (opt_.frameStats != "-" && !frameStats_->Open(opt_.frameStats, &error))
                return Fatal("--frame-stats: " + error);
            player_->frameStats = frameStats_.get();
        }
        // The player goes first because it was given the scene, the clock and the frame
        // statistics.
        OnTearDown([this] {
            player_.reset();
            scene_.reset();
            clock_.reset();
            frameStats_.reset();
        });
        return true;
    }

    bool AttachRenderer() {
        engine::RenderSystem::Options render;
        bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        // Headless runs draw offscreen, which rasterises only the frames a screenshot is taken of.
        bool windowless = opt_.headless || !hasDisplay;
        render.backend =
            windowless ? engine::RenderBackend::Offscreen : engine::RenderBackend::Window;
        for (std::string shot : opt_.screenshots) {
            long frame = 1;
            if (auto at = shot.rfind('@'); at != std::string::npos) {
                frame = std::atol(shot.c_str() + at + 1);
                shot.resize(at);
            }
            render.screenshots.push_back({shot, frame});
        }
        render.drawEveryFrame = opt_.drawEveryFrame;
        // Fixed when the renderer is attached; the control line that asks for the overlay later
        // depends on it.
        render.overlayAllowed = AppConst::DebugMode;
        render.width = engine::Screen::width;
        render.height = engine::Screen::height;
        engine::RenderSystem::Attach(*player_, render);
        OnTearDown([] { engine::RenderSystem::Detach(); });
        return true;
    }

    bool AttachAudio() {
        engine::Audio::Init(engine::Audio::Backend::SdlOnFirstSound, opt_.headless);
        engine::Audio::Attach(*player_);
        engine::Audio::logPlays = Settings::GetBool("audio.log_plays");
        OnTearDown([] {
            // The flag is static and would otherwise carry over to another launch in the same
            // process.
            engine::Audio::logPlays = false;
            engine::Audio::Shutdown();
        });
        return true;
    }

    bool AttachControl() {
        if (!opt_.control) return true;
        control_ = std::make_unique<engine::native::ControlInput>();
        WireControl(*control_, *player_);
        // Unpaced frames: a wait for an object still lasts as long as at 60 frames a second.
        if (opt_.fast) control_->frameSecondsFloor = 1.0 / 60.0;
        // Lines are read once a frame, in the input phase. The hook is not removed and uses
        // control_ unchecked, so no frame may run after the undo below.
        player_->AddHook(engine::FramePhase::Input, [this] { control_->Poll(); });
        OnTearDown([this] { control_.reset(); });
        return true;
    }

    // The Debug Adapter Protocol server, listening before the scripts start so that a client
    // can set its breakpoints first (with --debugger-wait the scripts' start waits for it).
    bool AttachDebugger() {
        // The command line wins over the setting. When both are empty there is no debugger, and
        // the script state hooks find debugger_ null and do nothing.
        std::string address =
            opt_.debugger.empty() ? Settings::GetString("lua.debugger") : opt_.debugger;
        if (address.empty()) return true;
        std::string host, error;
        int port = 0;
        if (!lua::debug::DapServer::ParseAddress(address, host, port))
            return Fatal("--debugger expects [HOST:]PORT, got " + address);
        server_ = std::make_unique<lua::debug::DapServer>();
        if (!server_->Listen(host, port, error)) return Fatal("debugger: " + error);
        // The port is asked of the server because port 0 lets the system pick a free one.
        kLog.Info("debugger: listening on {}:{}", host, server_->port());
        if (host != "127.0.0.1" && host != "localhost" && host != "::1")
            kLog.Warning(
                "debugger: {} is not loopback: anyone who reaches it can run code in the game",
                host);
        lua::debug::DebuggerHost dh;
        // Run while a script is stopped: it keeps the renderer going and answers false once a quit
        // was requested.
        dh.whileStopped = [] {
            if (auto* rs = engine::RenderSystem::Instance()) rs->KeepAlive();
            return !Application::quitRequested;
        };
        // A hold begun at a stop is ended at the resume, so the two calls must stay paired.
        dh.onStop = [this] { player_->BeginHold(); };
        dh.onResume = [this] { player_->EndHold(); };
        // Gathered when asked, because the server listens before the script manager and its search
        // paths exist. The loader's folders come before the configured ones.
        dh.sourceRoots = [] {
            std::vector<std::string> roots;
            if (LuaManager::Instance) roots = LuaManager::Instance->loader().SearchPaths();
            std::stringstream dirs(Settings::GetString("lua.debugger_sources"));
            for (std::string dir; std::getline(dirs, dir, ':');)
                if (!dir.empty()) roots.push_back(dir);
            return roots;
        };
        dh.readChunk = [](const std::string& chunk, std::string& code) {
            // A file chunk's name starts with a marker, so "@main.lua" is looked up as main.lua. A
            // name shorter than two characters has nothing left after the marker.
            if (!LuaManager::Instance || chunk.size() < 2) return false;
            lua::Loader::Found found;
            std::string tried;
            if (!LuaManager::Instance->loader().Find(chunk.substr(1), found, tried)) return false;
            code = std::move(found.code);
            return true;
        };
        dh.quit = [] { Application::Quit(); };
        debugger_ = std::make_unique<lua::debug::Debugger>(*server_, std::move(dh));
        debuggerWait_ = opt_.debuggerWait || Settings::GetBool("lua.debugger_wait");
        player_->AddHook(engine::FramePhase::Input, [this] {
            if (debugger_) debugger_->Poll();
        });
        OnTearDown([this] {
            // The session ends while the server is still open, and the debugger goes before the
            // server it holds a reference to.
            debugger_->Terminate();
            debugger_.reset();
            server_->Close();
            server_.reset();
        });
        return true;
    }

    // The UI root (toolkit root, four layers, panel manager), then the boot object. Taken down
    // first: the scene destroys every object, then the static handles of the boot's services
    // go, then the assets they loaded.
    bool BuildStartScene() {
        // Built before the boot object, whose components expect the layers to be there.
        StartScene::BuildUIRoot(engine::Screen::width, engine::Screen::height);
        auto boot = engine::GameObject::Create("GameManager");
        boot->AddComponent<GameStart>();
        boot->AddComponent<ShowFPS>();
        OnTearDown([this] {
            scene_->Clear();
            GameStart::ReleaseServices();
            UIManager::_instance.reset();
            engine::Resources::UnloadAll();
        });
        // Called before the first frame has run, but after the teardown of the scene is
        // registered. An empty hook is skipped.
        if (hooks_.onStart) hooks_.onStart(*player_);
        if (hooks_.onFrame)
            player_->AddHook(engine::FramePhase::EndOfFrame, [this] { hooks_.onFrame(*player_); });
        return true;
    }

    void RunFrames() {
        engine::Player::Limits limits;
        // A negative value means no limit, the default of both budgets.
        limits.frames = opt_.frames;
        limits.seconds = opt_.seconds;
        limits.uncapped = opt_.fast;
        player_->Run(limits);
        if (frameStats_) {
            std::string summary = frameStats_->Summary();
            // Read here because the render system is gone after the teardown.
            if (auto* rs = engine::RenderSystem::Instance())
                summary += "; " + std::to_string(rs->framesDrawn()) + " rasterised";
            kLog.Info(summary);
        }
    }

    // A run that ends by itself (headless, or with a frame or time budget) reports a start-up
    // that stopped on a fatal condition: that line last, and status 1.
    int ExitStatus() const {
        // Zero counts as a budget, so --frames 0 qualifies. A windowed run without a budget
        // returns 0 even if the start-up failed.
        bool budgeted = opt_.headless || opt_.frames >= 0 || opt_.seconds >= 0;
        if (StartupStatus::Failed() && budgeted) {
            kLog.Error(StartupStatus::Failure());
            return 1;
        }
        return 0;
    }

    // Both are references, so the caller's options and hooks must outlive the launch.
    const ShellOptions& opt_;
    const LaunchHooks& hooks_;
    std::string exeDir_, packaged_;
    bool android_ = false;
    bool logFileOpen_ = false;
    // Members are destroyed in reverse order, so the player goes before the scene, statistics and
    // clock even when CreatePlayer fails before registering its undo.
    std::unique_ptr<engine::Clock> clock_;
    std::unique_ptr<engine::FrameStats> frameStats_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::Player> player_;
    std::unique_ptr<engine::native::ControlInput> control_;
    std::unique_ptr<lua::debug::DapServer> server_;
    std::unique_ptr<lua::debug::Debugger> debugger_;
    bool debuggerWait_ = false;  // the scripts' first start waits for the client
    bool debuggerWaited_ = false;
    std::vector<std::function<void()>> teardown_;
};

}  // namespace

int RunShell(const ShellOptions& options, const LaunchHooks& hooks) {
    // A local object, so its destructor has finished the teardown and closed the log file before
    // the caller gets the status.
    Launch launch(options, hooks);
    return launch.Run();
}

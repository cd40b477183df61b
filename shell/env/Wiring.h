#pragma once
// The hooks by which a lower library of the shell reaches a higher one, all in one table: the
// launcher fills every one in a single start-up step and its take-down empties them (Clear),
// so nothing lower calls up into a subsystem that is gone. An empty hook is the lower library's
// default, named beside it. A new hook gets its line in Wiring.cpp's list too.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/object/Object.h"

struct lua_State;
namespace engine {
class Atlas;
class AudioClip;
}  // namespace engine

struct Wiring {
    // The native side's answers (shell/platform's SDKCallback), for the scripts (shell/script):
    // empty drops the answer (no script runtime yet).
    struct NativeAnswers {
        std::function<void(const std::string&)> login;
        std::function<void()> logout;
        std::function<void(const std::string&)> pay;
        std::function<void()> quit;
    };

    // shell/env's AppConst::WebUrl: the content URL, which the update (shell/update) knows;
    // empty: no URL.
    std::function<std::string()> webUrl;
    // shell/env's AppUtil::ClearMemory: the engine's asset layer drops what nothing holds.
    std::function<void()> unloadUnusedAssets;
    // shell/env's AppUtil::ClearMemory and shell/assets' ResManager::LuaGC: a full collection
    // of the scripts' state (shell/script).
    std::function<void()> luaFullGc;
    // shell/platform's AudioUtil: a clip by path from the asset caches (shell/assets); empty:
    // no clip.
    std::function<engine::Ref<engine::AudioClip>(const std::string&)> audioClip;
    NativeAnswers nativeAnswers;
    // shell/anim's JSON effects: the atlas of that name; empty: the built-in atlas of exactly
    // that name.
    std::function<engine::Ref<engine::Atlas>(const std::string&)> effectAtlas;
    // shell/script's LuaManager: binds the shell's classes (shell/bind) into a new state, and
    // forgets what the bindings kept of a state that a restart disposed.
    std::function<void(lua_State*)> bindShell;
    std::function<void()> resetShell;
    // shell/script's LuaManager: a new state before any script runs in it, and a state about
    // to close; the script debugger (engine/lua/debug) attaches and detaches there.
    std::function<void(lua_State*)> stateOpened;
    std::function<void(lua_State*)> stateClosing;
    // shell/boot's ShowFPS: the renderer's immediate-mode label; empty: the text is only kept.
    std::function<void(const engine::Rect&, const std::string&, int fontSize, const engine::Color&)>
        drawLabel;

    // The one table.
    static Wiring& Get();
    // Every hook emptied.
    static void Clear();
    // The names of every hook ("nativeAnswers.login"...), and of those set now.
    static std::vector<std::string> Names();
    std::vector<std::string> SetHooks() const;
};

// What the script debugger costs a frame. A frame is the frame loop with 2,000 updating
// components and a script update over 500 entities (a method call each), as a game's frame
// mixes engine and script work; the script update alone is reported too. Three sides in one
// run, each on its own fresh state: not attached (the anchor), attached with breakpoints in a
// file that never runs, and attached with a breakpoint on an untaken line of the function that
// runs every frame. Every side must return the same checksum and step every component, and each
// breakpoint must be verified on its line, or no figure is printed. Output: "NAME OURS_MS
// ANCHOR_MS", medians of 5 runs of 600 frames.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/State.h"
#include "engine/lua/debug/Debugger.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 600;
constexpr int kComponents = 2000;

constexpr const char* kFrameScript = R"(local Entity = {}
Entity.__index = Entity
function Entity.new(i)
    return setmetatable({ x = i, y = 0, vx = 1, vy = 0.5 }, Entity)
end
function Entity:step(dt)
    self.x = self.x + self.vx * dt
    self.y = self.y + self.vy * dt
    if self.x > 100000 then
        self.x = 0
    end
    return self.x + self.y
end
local list = {}
for i = 1, 500 do list[i] = Entity.new(i) end
return function(dt)
    local sum = 0
    for i = 1, #list do sum = sum + list[i]:step(dt) end
    return sum
end
)";
constexpr int kUntakenLine = 10;  // "self.x = 0"

constexpr const char* kOtherScript = R"(local M = {}
function M.never(a)
    local b = a * 2
    return b + 1
end
return M
)";

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += 0.5f; }
};

// Requests queued for the debugger; what it sends is kept.
struct Queue : lua::debug::Channel {
    std::deque<std::string> in;
    std::vector<std::string> out;
    bool Receive(Event& e, std::string& body, int) override {
        if (in.empty()) return false;
        e = Event::Message;
        body = in.front();
        in.pop_front();
        return true;
    }
    void Send(std::string body) override { out.push_back(std::move(body)); }
};

enum class Side { Detached, BreakpointsElsewhere, UntakenLine };

struct Result {
    double frameMs = -1, scriptMs = -1;
    double checksum = 0;
    bool ok = false;
};

Result RunSide(Side side, const fs::path& dir) {
    Result r;
    auto loader = std::make_shared<lua::Loader>();
    loader->AddSearchPath(dir.string());
    auto state = lua::State::Create(loader);
    Queue queue;
    std::unique_ptr<lua::debug::Debugger> debugger;
    if (side != Side::Detached) {
        lua::debug::DebuggerHost host;
        host.sourceRoots = [dir] { return std::vector<std::string>{dir.string()}; };
        debugger = std::make_unique<lua::debug::Debugger>(queue, host);
        debugger->Attach(state->L());
    }
    state->Start();
    state->DoString("frame = require('game.frame'); require('game.other')", "=bench");
    lua::Function frame = state->GetFunction("frame");
    if (debugger) {
        std::string file =
            (dir / (side == Side::UntakenLine ? "game/frame.lua" : "game/other.lua")).string();
        int line = side == Side::UntakenLine ? kUntakenLine : 3;
        queue.in.push_back(
            "{\"seq\":1,\"type\":\"request\",\"command\":\"initialize\",\"arguments\":{}}");
        queue.in.push_back(
            "{\"seq\":2,\"type\":\"request\",\"command\":\"setBreakpoints\",\"arguments\":"
            "{\"source\":{\"path\":\"" +
            file + "\"},\"breakpoints\":[{\"line\":" + std::to_string(line) + "}]}}");
        queue.in.push_back("{\"seq\":3,\"type\":\"request\",\"command\":\"configurationDone\"}");
        debugger->Poll();
        // The breakpoint must stand where it was asked for, or the side measures less.
        std::string placed = "\"verified\":true,\"line\":" + std::to_string(line) + ",";
        bool verified = std::any_of(queue.out.begin(), queue.out.end(), [&](const std::string& m) {
            return m.find(placed) != std::string::npos;
        });
        if (!debugger->configured() || !verified) return r;
        queue.out.clear();
    }
    // The script update alone.
    auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
    for (int i = 0; i < kFrames; ++i) sum += frame.Call<double>(1.0 / 60.0);
    auto t1 = std::chrono::steady_clock::now();
    r.scriptMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    // The frame loop: components, then the script update, each frame.
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player(scene, &clock);
    player.uncapped = true;
    std::vector<Spinner*> spinners;
    for (int i = 0; i < kComponents; ++i)
        spinners.push_back(engine::GameObject::Create("o")->AddComponent<Spinner>());
    player.AddHook(engine::FramePhase::Render, [&] {
        sum += frame.Call<double>(1.0 / 60.0);
        if (debugger) debugger->Poll();
    });
    player.RunFrame();
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) player.RunFrame();
    t1 = std::chrono::steady_clock::now();
    r.frameMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    r.ok = true;
    for (auto* s : spinners) r.ok = r.ok && s->angle == 0.5f * (kFrames + 1);
    r.checksum = sum;
    scene.Clear();
    if (debugger) debugger->Detach(state->L());
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    engine::Log::SetQuiet(true);
    fs::path dir = fs::temp_directory_path() / ("debug-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "game");
    std::ofstream(dir / "game/frame.lua") << kFrameScript;
    std::ofstream(dir / "game/other.lua") << kOtherScript;
    const Side sides[] = {Side::Detached, Side::BreakpointsElsewhere, Side::UntakenLine};
    std::vector<double> frame[3], script[3];
    double checksum[3] = {0, 0, 0};
    bool ok = true;
    for (int run = 0; run < 5 && ok; ++run) {
        for (int s = 0; s < 3; ++s) {
            Result r = RunSide(sides[s], dir);
            ok = ok && r.ok;
            if (run == 0) checksum[s] = r.checksum;
            ok = ok && r.checksum == checksum[s] && r.checksum == checksum[0];
            frame[s].push_back(r.frameMs);
            script[s].push_back(r.scriptMs);
        }
    }
    fs::remove_all(dir);
    if (!ok) {
        std::printf("# debugger: a side failed or did different work (checksums %.6f %.6f %.6f)\n",
                    checksum[0], checksum[1], checksum[2]);
        return 0;
    }
    std::printf("debugger_frame_bps_elsewhere %.3f %.3f\n", Median(frame[1]), Median(frame[0]));
    std::printf("debugger_frame_bp_untaken_line %.3f %.3f\n", Median(frame[2]), Median(frame[0]));
    std::printf("debugger_script_bps_elsewhere %.3f %.3f\n", Median(script[1]), Median(script[0]));
    std::printf("debugger_script_bp_untaken_line %.3f %.3f\n", Median(script[2]),
                Median(script[0]));
    return 0;
}

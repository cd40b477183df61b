// Lua callbacks from C++: the scripts' receive callback called by NetManager's pump with a
// command number and a NetMessage, against a raw lua_pcall of the same Lua function with a
// number and a fresh userdata. Both sides must see the same checksum (sum of commands and first
// bytes). Output: "net_receive_callback_1m OURS_MS ANCHOR_MS", medians of 5 interleaved runs,
// then a comment line with the minimum, median and maximum of each side.

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <vector>

#include "engine/lua/State.h"
#include "shell/bind/Bind.h"
#include "shell/net/MsgHandlerManager.h"
#include "shell/net/NetManager.h"

namespace {

constexpr int kMessages = 1000000;
constexpr int kBatch = 1000;
constexpr const char* kCallback = R"(
    sum = 0
    function onReceive(cmd, msg) sum = sum + cmd + msg:ReadByte() end
)";

double Now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Ours(double& sum) {
    auto s = lua::State::Create();
    s->Start();
    bind::BindNet(s->L());
    s->DoString(kCallback);
    s->DoString("Game.NetManager.Instance:RegisterReceiveMsgHandler(onReceive)");
    auto net = Game::NetManager::Instance();
    std::vector<uint8_t> body = {1, 0, 6, 0, 7, 42};
    double t0 = Now();
    for (int done = 0; done < kMessages; done += kBatch) {
        auto queue = net->ReceiveQueue();
        for (int i = 0; i < kBatch; ++i) queue->receiveMsg(7, body);
        net->Update();
    }
    // Whatever a frame's time budget left over.
    while (net->ReceiveQueue()->queued() > 0) net->Update();
    double t1 = Now();
    lua_getglobal(s->L(), "sum");
    sum = lua_tonumber(s->L(), -1);
    net->RegisterReceiveMsgHandler(nullptr);
    return t1 - t0;
}

double Anchor(double& sum) {
    auto s = lua::State::Create();
    s->Start();
    lua_State* L = s->L();
    // A userdata standing for the message, read as the bound one is.
    luaL_newmetatable(L, "RawMessage");
    lua_newtable(L);
    lua_pushcfunction(L, [](lua_State* L) -> int {
        lua_pushinteger(L, *static_cast<uint8_t*>(luaL_checkudata(L, 1, "RawMessage")));
        return 1;
    });
    lua_setfield(L, -2, "ReadByte");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    s->DoString(kCallback);
    lua_getglobal(L, "onReceive");
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    double t0 = Now();
    for (int i = 0; i < kMessages; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushinteger(L, 7);
        *static_cast<uint8_t*>(lua_newuserdata(L, 1)) = 1;
        luaL_getmetatable(L, "RawMessage");
        lua_setmetatable(L, -2);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            std::fprintf(stderr, "anchor: %s\n", lua_tostring(L, -1));
            return -1;
        }
    }
    double t1 = Now();
    lua_getglobal(L, "sum");
    sum = lua_tonumber(L, -1);
    return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
    // An optional argument sets the number of runs (1 for profiling).
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Game::NetManager::Instance()->Init();
    std::vector<double> ours, anchor;
    for (int i = 0; i < runs; ++i) {
        double a = 0, b = 0;
        double ta = Ours(a), tb = Anchor(b);
        if (ta < 0 || tb < 0 || a != b || a != 8.0 * kMessages) {
            std::fprintf(stderr,
                         "net_receive_callback_1m: a side failed or the sums differ (%.0f, %.0f)\n",
                         a, b);
            return 1;
        }
        ours.push_back(ta);
        anchor.push_back(tb);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(anchor.begin(), anchor.end());
    std::printf("net_receive_callback_1m %.1f %.1f\n", ours[ours.size() / 2],
                anchor[anchor.size() / 2]);
    std::printf(
        "# net_receive_callback_1m min/median/max: ours %.1f/%.1f/%.1f anchor %.1f/%.1f/%.1f\n",
        ours.front(), ours[ours.size() / 2], ours.back(), anchor.front(), anchor[anchor.size() / 2],
        anchor.back());
    return 0;
}

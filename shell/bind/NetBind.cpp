// NetMessage and Game.NetManager as the scripts see them.

#include "engine/lua/Binder.h"
#include "shell/bind/Bind.h"
#include "shell/bind/codec/CodecBind.h"
#include "shell/env/Logger.h"
#include "shell/net/NetManager.h"

namespace bind {

namespace {
// The scripts' receive callback. Each message reaches the script as a userdata of its own that
// shares the message, so a script may keep it; it bypasses the identity cache (Fresh), which a
// message handed out once per call would only fill.
struct ScriptReceiver {
    lua::Function f;
    void operator()(int16_t cmd, std::shared_ptr<NetMessage> msg) const {
        f.Call(cmd, lua::Fresh<NetMessage>{std::move(msg)});
    }
};
}  // namespace

void BindNet(lua_State* L) {
    using engine::MemoryStream;
    using Game::NetManager;
    using Bytes = std::vector<uint8_t>;

    BindNetMessage(L);

    // Reachable through MsgHanlder and Sender; their members are not part of the surface.
    lua::Class<MsgHandlerManager>(L, "MsgHandlerManager");
    lua::Class<MsgSender>(L, "MsgSender");
    lua::Class<MsgBaseCommand>(L, "MsgBaseCommand");

    using I = int32_t;
    using S = int16_t;
    using Lng = int64_t;
    lua::Class<NetManager>(L, "Game.NetManager")
        .ctor<>()
        .method("setStateChangeCall", &NetManager::setStateChangeCall)
        // Tried in this order: plain numbers pick the int forms, int64 values the long ones.
        .method("send", lua::overload<S>(&NetManager::send), lua::overload<S, I>(&NetManager::send),
                lua::overload<S, bool>(&NetManager::send), lua::overload<S, Lng>(&NetManager::send),
                lua::overload<S, bool, bool>(&NetManager::send),
                lua::overload<S, Lng, bool>(&NetManager::send),
                lua::overload<S, I, I>(&NetManager::send),
                lua::overload<S, Lng, I>(&NetManager::send),
                lua::overload<S, Lng, Lng>(&NetManager::send),
                lua::overload<S, I, I, I>(&NetManager::send),
                lua::overload<S, const std::string&>(&NetManager::send),
                lua::overload<S, Lng, Lng, I>(&NetManager::send),
                [](NetManager& self, S code, NetMessage& msg, uint8_t dataType) {
                    self.send(code, msg, dataType);
                })
        .method("Init", &NetManager::Init)
        .method("RegisterHandler", &NetManager::RegisterHandler)
        .method("RegisterErrorCode", &NetManager::RegisterErrorCode)
        .method("RegisterReceiveMsgHandler",
                [](NetManager& self, NetManager::ReceiveCallback action) {
                    using FromLua = lua::LuaCallback<void, int16_t, std::shared_ptr<NetMessage>>;
                    if (auto* c = action.target<FromLua>()) action = ScriptReceiver{c->f};
                    self.RegisterReceiveMsgHandler(std::move(action));
                })
        .method("HandleMessage", &NetManager::HandleMessage)
        .method("ParseMsg", &NetManager::ParseMsg)
        .method("Register", &NetManager::Register)
        .method("Remove", &NetManager::Remove)
        .method("Update", &NetManager::Update)
        .method("OnSocketReceiveError",
                [](NetManager& self, const std::string& what) {
                    self.OnSocketReceiveError(std::runtime_error(what));
                })
        .method("ConnetServer", &NetManager::ConnetServer)
        .method("CloseSocket", &NetManager::CloseSocket)
        .method("getIsConnet", &NetManager::getIsConnet)
        .staticVar("CONNECTED_SUCCESS", &NetManager::CONNECTED_SUCCESS)
        .staticVar("CONNECTED_FAILED", &NetManager::CONNECTED_FAILED)
        .staticVar("DIS_CONNECTED", &NetManager::DIS_CONNECTED)
        .staticVar("Instance", [] { return NetManager::Instance(); })
        .var("MsgHanlder", [](const NetManager& n) { return n.MsgHanlder(); })
        .var("Sender", [](const NetManager& n) { return n.Sender(); });
}

}  // namespace bind

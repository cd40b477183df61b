// NetMessage and Game.NetManager as the scripts see them.

#include <thread>

#include "engine/lua/Binder.h"
#include "shell/bind/Bind.h"
#include "shell/bind/codec/CodecBind.h"
#include "shell/env/Logger.h"
#include "shell/net/NetManager.h"

namespace bind {

namespace {
// Received messages are handed to the scripts in such numbers that a finaliser for each one's
// userdata cost more than everything else the collector does for them. So a message's userdata
// owns nothing and has no finaliser: a slab holds the messages, and each userdata keeps its
// slab alive through its environment table. The collector finalises a slab, which lets its
// messages go, once none of its userdata is left: one finaliser for up to kSlabMessages
// messages. A slab closes early once its bodies pass kSlabBytes, so that one message a script
// keeps pins little else.
constexpr size_t kSlabMessages = 64;
constexpr size_t kSlabBytes = 64u << 10;

struct Slab {
    std::vector<std::shared_ptr<NetMessage>> held;
    size_t bytes = 0;
};

int SlabGc(lua_State* L) {
    static_cast<Slab*>(lua_touserdata(L, 1))->~Slab();
    return 0;
}

// The scripts' receive callback. Each message reaches the script as a userdata of its own, so
// a script may keep it; it bypasses the identity cache, which a message handed out once per
// call would only fill. The call itself is what lua::Function::Call does, with what it looks
// up for every call kept in one table: [1] the traceback handler, [2] the function, [3] the
// environment of the slab being filled, which holds [1] that slab and [2] the messages'
// metatable (NetMessage's, less its __gc).
class ScriptReceiver {
public:
    explicit ScriptReceiver(lua::Function f)
        : _f(std::move(f)), _slabs(std::make_shared<Slabs>()) {}

    void operator()(int16_t cmd, std::shared_ptr<NetMessage> msg) const {
        lua_State* L = _f.state();
        // The general call says why a call cannot be made (a dead state, another thread).
        if (!msg || !L || std::this_thread::get_id() != _slabs->owner) {
            _f.Call(cmd, lua::Fresh<NetMessage>{std::move(msg)});
            return;
        }
        Slabs& s = *_slabs;
        if (!s.call.alive()) s.Ready(L, _f);
        lua::KeepTop keep(L);
        s.call.push(L);
        const int call = keep.top() + 1;
        lua_rawgeti(L, call, 1);
        lua_rawgeti(L, call, 2);
        lua_pushinteger(L, cmd);
        s.Push(L, call, std::move(msg));
        lua::Function::PCallWith(L, 2, 0, call + 1, nullptr);
    }

private:
    struct Slabs {
        std::thread::id owner = std::this_thread::get_id();
        lua::Ref call;
        lua::Ref slabMeta;  // a slab's, with its __gc
        Slab* slab = nullptr;

        void Ready(lua_State* L, const lua::Function& f) {
            lua_createtable(L, 3, 0);
            lua::detail::PushTraceback(L);
            lua_rawseti(L, -2, 1);
            f.push(L);
            lua_rawseti(L, -2, 2);
            call = lua::Ref(L, -1);
            lua_newtable(L);
            lua_pushcfunction(L, SlabGc);
            lua_setfield(L, -2, "__gc");
            slabMeta = lua::Ref(L, -1);
            lua_pop(L, 2);
            slab = nullptr;
        }
        void Open(lua_State* L, int call) {
            lua_createtable(L, 2, 0);
            slab = new (lua_newuserdata(L, sizeof(Slab))) Slab;
            slab->held.reserve(kSlabMessages);
            slabMeta.push(L);
            lua_setmetatable(L, -2);
            lua_rawseti(L, -2, 1);
            lua::detail::PushMetaWithoutGc(L, &lua::InfoOf<NetMessage>());
            lua_rawseti(L, -2, 2);
            lua_rawseti(L, call, 3);
        }
        void Push(lua_State* L, int call, std::shared_ptr<NetMessage> msg) {
            size_t bytes = msg->memStream()->Length();
            if (!slab || slab->held.size() == kSlabMessages || slab->bytes + bytes > kSlabBytes)
                Open(L, call);
            void* box = lua_newuserdata(L, sizeof(lua::detail::ObjectBox));
            new (box) lua::detail::ObjectBox{lua::detail::kObjectMagic, &lua::InfoOf<NetMessage>(),
                                             msg.get(), nullptr, nullptr};
            lua_rawgeti(L, call, 3);
            lua_rawgeti(L, -1, 2);
            lua_setmetatable(L, -3);
            lua_setfenv(L, -2);
            slab->held.push_back(std::move(msg));
            slab->bytes += bytes;
        }
    };

    lua::Function _f;
    std::shared_ptr<Slabs> _slabs;
};
}  // namespace

void BindNet(lua_State* L) {
    using engine::MemoryStream;
    using Game::NetManager;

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
                    if (auto* c = action.target<FromLua>()) action = ScriptReceiver(c->f);
                    self.RegisterReceiveMsgHandler(std::move(action));
                })
        .method("HandleMessage",
                [](NetManager& self, S cmd, std::shared_ptr<NetMessage> msg, lua_State* L) {
                    // A received message's userdata owns nothing (see Slab): what the callback
                    // gets holds that userdata, and so the message, for as long as it is held.
                    auto* box =
                        lua::detail::AsBox<lua::detail::ObjectBox>(L, 3, lua::detail::kObjectMagic);
                    if (msg && msg.use_count() == 0 && box && box->ptr == msg.get()) {
                        lua::Ref holder(L, 3);
                        NetMessage* p = msg.get();
                        msg = std::shared_ptr<NetMessage>(p, [holder](NetMessage*) {});
                    }
                    self.HandleMessage(cmd, std::move(msg));
                })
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

// NetMessage as the scripts see it.

#include "shell/bind/codec/CodecBind.h"

#include "engine/lua/Binder.h"
#include "shell/net/NetMessage.h"

namespace bind {

// Fills one class table in a single chain: two constructors, the write and read calls, a static
// helper and one variable. The strings are the names scripts call, so renaming a C++ method leaves
// scripts working as long as its string stays the same.
void BindNetMessage(lua_State* L) {
    using engine::MemoryStream;
    using Bytes = std::vector<uint8_t>;

    // ReadUShort and ReadShort each register two forms under one name: without arguments, and with
    // a byte array and an int. WriteBytes exposes just the form that takes a whole byte array.
    // memStream goes through a lambda that reads it from a const message.
    lua::Class<NetMessage>(L, "NetMessage")
        .ctor<>()
        .ctor<std::shared_ptr<MemoryStream>>()
        .method("ToArray", &NetMessage::ToArray)
        .method("WriteByte", &NetMessage::WriteByte)
        .method("WriteShort", &NetMessage::WriteShort)
        .method("WriteString", &NetMessage::WriteString)
        .method("WriteString2", &NetMessage::WriteString2)
        .method("WriteInt", &NetMessage::WriteInt)
        .method("WriteLong", &NetMessage::WriteLong)
        .method("WriteBool", &NetMessage::WriteBool)
        .method("WriteBytes", lua::overload<const Bytes&>(&NetMessage::WriteBytes))
        .method("ReadBool", &NetMessage::ReadBool)
        .method("ReadString3", &NetMessage::ReadString3)
        .method("ReadString", &NetMessage::ReadString)
        .method("ReadString2", &NetMessage::ReadString2)
        .method("ReadBytes", &NetMessage::ReadBytes)
        .method("ReadInt", &NetMessage::ReadInt)
        .method("ReadLong", &NetMessage::ReadLong)
        .method("ReadUShort", lua::overload<>(&NetMessage::ReadUShort),
                lua::overload<const Bytes&, int>(&NetMessage::ReadUShort))
        .method("ReadShort", lua::overload<>(&NetMessage::ReadShort),
                lua::overload<const Bytes&, int>(&NetMessage::ReadShort))
        .method("ReadByte", &NetMessage::ReadByte)
        .staticMethod("ReserveArray", &NetMessage::ReserveArray)
        .var("memStream", [](const NetMessage& m) { return m.memStream(); });
}

}  // namespace bind

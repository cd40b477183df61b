#include "engine/lua/bind/SceneBind.h"
#include "shell/script/bind/Bind.h"

namespace bind {

void BindEngine(lua_State* L) {
    engine::lua_bind::BindScene(L);
}

}  // namespace bind

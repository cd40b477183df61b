#include "shell/script/bind/Bind.h"

namespace bind {
void BindScript(lua_State*) {}
}  // namespace bind

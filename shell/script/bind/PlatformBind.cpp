#include "shell/script/bind/Bind.h"

namespace bind {
void BindPlatform(lua_State*) {}
}  // namespace bind

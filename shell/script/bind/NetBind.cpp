#include "shell/script/bind/Bind.h"

namespace bind {
void BindNet(lua_State*) {}
}  // namespace bind

#include "shell/script/bind/Bind.h"

namespace bind {
void BindUpdate(lua_State*) {}
}  // namespace bind

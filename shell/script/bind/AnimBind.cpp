#include "shell/script/bind/Bind.h"

namespace bind {
void BindAnim(lua_State*) {}
}  // namespace bind

#pragma once
// Downloads for scripts: class WWW over engine::Download.

struct lua_State;

namespace lua::bind {
void BindDownload(lua_State* L);
}

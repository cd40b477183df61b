#include "engine/bind/DownloadBind.h"

#include "engine/io/Download.h"
#include "engine/lua/Binder.h"

namespace lua::bind {

// WWW.New(url) starts the read; a coroutine waits for it with coroutine.www(www).
// Results are read after isDone; before that they are empty.
void BindDownload(lua_State* L) {
    using engine::Download;
    lua::Class<Download>(L, "WWW")
        .ctorFn([](const std::string& url) { return Download::Get(url); })
        .var("url", [](const Download& d) { return d.url(); })
        .var("isDone", &Download::isDone)
        .var("progress", &Download::progress)
        .var("error", [](const Download& d) { return d.isDone() ? d.error() : std::string(); })
        .var("text", [](const Download& d) { return d.isDone() ? d.text() : std::string(); })
        .var("bytes", [](const Download& d) { return d.isDone() ? d.bytes() : lua::Bytes(); })
        .method("Dispose", &Download::Release);
}

}  // namespace lua::bind

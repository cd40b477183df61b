// SDL2 opened on its first call, with SDL2_ttf missing: this executable links neither, and a
// stand-in without SDL2_ttf's functions is loaded under its run-time name first.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "engine/sdl/Sdl.h"

namespace {

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// SDL's own SDL_SetError (the engine never sets SDL's error, so it has no forwarder).
void SetSdlError(const char* text) {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(sdl, nullptr) << "SDL2 is not open";
    auto set = reinterpret_cast<int (*)(const char*, ...)>(dlsym(sdl, "SDL_SetError"));
    ASSERT_NE(set, nullptr);
    set("%s", text);
    dlclose(sdl);
}

struct StreamProbe {
    SDL_RWops rw{};
    bool closed = false;
    StreamProbe() {
        rw.hidden.unknown.data1 = this;
        rw.close = [](SDL_RWops* self) {
            static_cast<StreamProbe*>(self->hidden.unknown.data1)->closed = true;
            return 0;
        };
    }
};

}  // namespace

// Every failure names SDL2_ttf through TTF_GetError instead of leaving SDL's last text, and a
// stream handed over with `freesrc` is closed as SDL2_ttf would close it.
TEST(LazySdlTest, WithoutSdl2TtfFontCallsFailWithTheReasonAndCloseTheirStream) {
    ASSERT_NE(dlopen((ExecutableDir() + "/liblazy_no_ttf.so").c_str(), RTLD_NOW | RTLD_LOCAL),
              nullptr)
        << dlerror();
    EXPECT_EQ(TTF_WasInit(), 0);
    struct Case {
        const char* what;
        bool (*fails)();
    } cases[] = {
        {"TTF_Init", [] { return TTF_Init() != 0; }},
        {"TTF_OpenFontIndex", [] { return TTF_OpenFontIndex("/no/such.ttf", 12, 0) == nullptr; }},
        {"TTF_RenderGlyph32_Blended",
         [] { return TTF_RenderGlyph32_Blended(nullptr, 'a', SDL_Color{}) == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSdlError("an older error");
        ASSERT_STREQ(SDL_GetError(), "an older error");
        EXPECT_TRUE(c.fails());
        EXPECT_NE(std::string(TTF_GetError()).find("SDL2_ttf"), std::string::npos)
            << TTF_GetError();
    }
    for (int freesrc : {0, 1}) {
        SCOPED_TRACE(freesrc);
        StreamProbe probe;
        EXPECT_EQ(TTF_OpenFontIndexRW(&probe.rw, freesrc, 12, 0), nullptr);
        EXPECT_EQ(probe.closed, freesrc == 1);
    }
}

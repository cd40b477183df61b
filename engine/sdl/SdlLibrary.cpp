// The SDL2 and SDL2_ttf functions the engine calls (see Sdl.h), each opening its library on
// its first call. Without the library every call fails the way SDL reports a failure (a
// negative result, null, or zero), and SDL_GetError says why.

#include "engine/files/LazyLibrary.h"
#include "engine/sdl/Sdl.h"

namespace {

// The run-time names of SDL 2.0.x and SDL2_ttf 2.0.x (libsdl2-2.0-0, libsdl2-ttf-2.0-0).
constexpr const char* kSdl = "libSDL2-2.0.so.0";
constexpr const char* kTtf = "libSDL2_ttf-2.0.so.0";

// The text SDL_GetError falls back to when SDL2 cannot be called. SdlHandle passes its address to
// Open, so it is a plain variable rather than a constant.
const char* openError = "SDL2 is not open";

// Each library is opened once (function-local statics); SDL2_ttf needs SDL2.
void* SdlHandle() {
    // Initialised on the first call only, and C++ makes that initialisation safe across threads. A
    // null result is kept as well, so a failed open is not repeated on later calls.
    static void* lib = engine::lazy::Open(kSdl, &openError);
    return lib;
}

// Keeps this first text when SDL2 itself did not open, since TtfHandle then never calls Open for
// SDL2_ttf.
const char* ttfError = "SDL2_ttf is not open";

void* TtfHandle() {
    // SdlHandle comes first, so SDL2 is loaded before the library that depends on it; if that
    // fails, SDL2_ttf is not attempted and the handle stays null.
    static void* lib = SdlHandle() ? engine::lazy::Open(kTtf, &ttfError) : nullptr;
    return lib;
}

// An SDL2_ttf function that could not be called: SDL2_ttf reports its failures through
// SDL_GetError (TTF_GetError), so the reason goes there rather than a stale text of SDL's.
void TtfFailed() {
    using SetError = int (*)(const char*, ...);
    // Looked up by name because SDL_SetError is variadic, and its arguments cannot be passed on
    // through a wrapper with a fixed parameter list.
    static const auto set =
        reinterpret_cast<SetError>(engine::lazy::Symbol(SdlHandle(), "SDL_SetError"));
    // The message goes through "%s" so that a percent sign in it is not read as a format. If
    // SDL_SetError was not found nothing is stored; with SDL2 absent, SDL_GetError answers with
    // openError anyway.
    if (set) set("%s", ttfError);
}

}  // namespace

// LIB is pasted onto Handle, so Sdl selects SdlHandle and Ttf selects TtfHandle. PARAMS and ARGS
// carry their own parentheses, which keeps their commas inside one macro argument. FAIL is an
// expression of the return type: void() where nothing is returned, or a parenthesised comma
// expression such as (TtfFailed(), -1), which records the reason first and then yields -1. The
// signature must match the one SDL's headers declare.
#define FORWARD(LIB, RET, NAME, PARAMS, ARGS, FAIL) \
    LAZY_FORWARD(LIB##Handle, RET, NAME, PARAMS, ARGS, FAIL)

// Core, errors and events.
FORWARD(Sdl, int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
FORWARD(Sdl, void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())
FORWARD(Sdl, int, SDL_PollEvent, (SDL_Event * event), (event), 0)
FORWARD(Sdl, void, SDL_StartTextInput, (), (), void())
FORWARD(Sdl, void, SDL_StopTextInput, (), (), void())

FORWARD(Sdl, const char*, SDL_GetError, (), (), openError)

// Memory streams and surfaces.
FORWARD(Sdl, SDL_RWops*, SDL_RWFromConstMem, (const void* mem, int size), (mem, size), nullptr)
FORWARD(Sdl, int, SDL_RWclose, (SDL_RWops * context), (context), -1)
FORWARD(Sdl, void, SDL_FreeSurface, (SDL_Surface * surface), (surface), void())
FORWARD(Sdl, int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)
FORWARD(Sdl, void, SDL_UnlockSurface, (SDL_Surface * surface), (surface), void())
FORWARD(Sdl, SDL_Surface*, SDL_ConvertSurfaceFormat,
        (SDL_Surface * src, Uint32 pixel_format, Uint32 flags), (src, pixel_format, flags), nullptr)

// Audio.
FORWARD(Sdl, const char*, SDL_GetCurrentAudioDriver, (), (), nullptr)
FORWARD(Sdl, SDL_AudioDeviceID, SDL_OpenAudioDevice,
        (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
         int allowed_changes),
        (device, iscapture, desired, obtained, allowed_changes), 0)
FORWARD(Sdl, void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on),
        void())
FORWARD(Sdl, void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), void())
FORWARD(Sdl, SDL_AudioSpec*, SDL_LoadWAV_RW,
        (SDL_RWops * src, int freesrc, SDL_AudioSpec* spec, Uint8** audio_buf, Uint32* audio_len),
        (src, freesrc, spec, audio_buf, audio_len), nullptr)
FORWARD(Sdl, void, SDL_FreeWAV, (Uint8 * audio_buf), (audio_buf), void())
FORWARD(Sdl, int, SDL_BuildAudioCVT,
        (SDL_AudioCVT * cvt, SDL_AudioFormat src_format, Uint8 src_channels, int src_rate,
         SDL_AudioFormat dst_format, Uint8 dst_channels, int dst_rate),
        (cvt, src_format, src_channels, src_rate, dst_format, dst_channels, dst_rate), -1)
FORWARD(Sdl, int, SDL_ConvertAudio, (SDL_AudioCVT * cvt), (cvt), -1)

// Window and renderer.
FORWARD(Sdl, SDL_Window*, SDL_CreateWindow,
        (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags),
        nullptr)
FORWARD(Sdl, void, SDL_DestroyWindow, (SDL_Window * window), (window), void())
FORWARD(Sdl, SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
        (window, index, flags), nullptr)
FORWARD(Sdl, void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer), void())
FORWARD(Sdl, SDL_Texture*, SDL_CreateTexture,
        (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
        (renderer, format, access, w, h), nullptr)
FORWARD(Sdl, void, SDL_DestroyTexture, (SDL_Texture * texture), (texture), void())
FORWARD(Sdl, int, SDL_UpdateTexture,
        (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
        (texture, rect, pixels, pitch), -1)
FORWARD(Sdl, int, SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode),
        (texture, blendMode), -1)
FORWARD(Sdl, int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode),
        (texture, scaleMode), -1)
FORWARD(Sdl, int, SDL_SetRenderDrawBlendMode, (SDL_Renderer * renderer, SDL_BlendMode blendMode),
        (renderer, blendMode), -1)
FORWARD(Sdl, int, SDL_SetRenderDrawColor,
        (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a), -1)
FORWARD(Sdl, int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
FORWARD(Sdl, int, SDL_RenderSetClipRect, (SDL_Renderer * renderer, const SDL_Rect* rect),
        (renderer, rect), -1)
FORWARD(Sdl, int, SDL_RenderGeometry,
        (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Vertex* vertices,
         int num_vertices, const int* indices, int num_indices),
        (renderer, texture, vertices, num_vertices, indices, num_indices), -1)
FORWARD(Sdl, int, SDL_RenderReadPixels,
        (SDL_Renderer * renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch),
        (renderer, rect, format, pixels, pitch), -1)
FORWARD(Sdl, void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer), void())

// SDL2_ttf. Calls that fail without the library say why through SDL_GetError.
FORWARD(Ttf, int, TTF_Init, (), (), (TtfFailed(), -1))
FORWARD(Ttf, int, TTF_WasInit, (), (), 0)
FORWARD(Ttf, TTF_Font*, TTF_OpenFontIndex, (const char* file, int ptsize, long index),
        (file, ptsize, index), (TtfFailed(), nullptr))
// With `freesrc` the stream is SDL2_ttf's to close, whatever the outcome: without the library
// too.
extern "C" TTF_Font* TTF_OpenFontIndexRW(SDL_RWops* src, int freesrc, int ptsize, long index) {
    // The pointer type is taken from the header's own declaration, so the two cannot drift apart.
    // The lookup runs on the first call and its result is kept, null included.
    static const auto fn = reinterpret_cast<decltype(&::TTF_OpenFontIndexRW)>(
        engine::lazy::Symbol(TtfHandle(), "TTF_OpenFontIndexRW"));
    // From here the real function owns src when freesrc is set, so the stream must not be closed
    // again after it returns, even if it returns null.
    if (fn) return fn(src, freesrc, ptsize, index);
    // TextRenderer::FaceFor passes freesrc = 1 and never closes the stream itself, so without this
    // line each failed open would leak one. With freesrc = 0 the stream stays with the caller.
    if (src && freesrc) SDL_RWclose(src);
    // Comes after the close, so that an error set while closing cannot replace the reason the
    // caller is going to read.
    TtfFailed();
    return nullptr;
}
// Closing, styling and the three font metrics fail quietly, with nothing or zero and no error
// text. They take a font that is already open, and without the library the open calls above return
// null, so TextRenderer does not get as far as these. The two glyph calls at the end do record a
// reason.
FORWARD(Ttf, void, TTF_CloseFont, (TTF_Font * font), (font), void())
FORWARD(Ttf, void, TTF_SetFontStyle, (TTF_Font * font, int style), (font, style), void())
FORWARD(Ttf, int, TTF_FontHeight, (const TTF_Font* font), (font), 0)
FORWARD(Ttf, int, TTF_FontAscent, (const TTF_Font* font), (font), 0)
FORWARD(Ttf, int, TTF_FontLineSkip, (const TTF_Font* font), (font), 0)
FORWARD(Ttf, int, TTF_GlyphMetrics32,
        (TTF_Font * font, Uint32 ch, int* minx, int* maxx, int* miny, int* maxy, int* advance),
        (font, ch, minx, maxx, miny, maxy, advance), (TtfFailed(), -1))
FORWARD(Ttf, SDL_Surface*, TTF_RenderGlyph32_Blended, (TTF_Font * font, Uint32 ch, SDL_Color fg),
        (font, ch, fg), (TtfFailed(), nullptr))

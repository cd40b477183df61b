#pragma once
// SDL2 and SDL2_ttf as the engine calls them. Neither library is linked: the two and the forty
// libraries they pull in (X11, Wayland, PulseAudio, FreeType, HarfBuzz...) cost every launch
// about 10 ms (bench/boot.sh), and a headless launch that draws no text and plays no sound
// never needs them. SdlLibrary.cpp defines the SDL functions the engine calls, with SDL's own
// names and signatures; the first call of any opens the libraries and forwards to them. Include
// this header rather than <SDL.h>; a call to a function that file does not define fails to
// link, and is added there.

#include <SDL.h>
#include <SDL_ttf.h>

/*
 * Registers audio clips, sources and the listener as Lua classes. Scripts can read clip data but
 * not write it, while a source is configured through properties and driven through methods. Calls
 * with an optional last number are bound as two lambdas, one per argument count, so the engine's
 * own default applies when a script leaves it out.
 */
#include "engine/audio/AudioSource.h"
#include "engine/bind/SceneBind.h"
#include "engine/lua/Binder.h"

namespace engine::lua_bind {

void BindAudio(lua_State* L) {
    lua::Class<AudioClip, Object>(L, "AudioClip")
        .var("length", [](const AudioClip& c) { return c.length(); })
        .var("samples", [](const AudioClip& c) { return c.samples(); })
        .var("channels", [](const AudioClip& c) { return c.channels(); })
        .var("frequency", [](const AudioClip& c) { return c.frequency(); });

    using S = AudioSource;
    // isPlaying and time have a getter and no setter, so scripts steer playback through the
    // methods below instead of assigning a state or position.
    lua::Class<S, Component>(L, "AudioSource")
        .var(
            "clip", [](const S& s) { return s.clip(); },
            [](S& s, Ref<AudioClip> c) { s.setClip(c); })
        .var(
            "loop", [](const S& s) { return s.loop(); }, [](S& s, bool v) { s.setLoop(v); })
        .var(
            "volume", [](const S& s) { return s.volume(); }, [](S& s, float v) { s.setVolume(v); })
        .var(
            "pitch", [](const S& s) { return s.pitch(); }, [](S& s, float v) { s.setPitch(v); })
        .var(
            "mute", [](const S& s) { return s.mute(); }, [](S& s, bool v) { s.setMute(v); })
        .var("playOnAwake", &S::playOnAwake)
        .var("isPlaying", [](const S& s) { return s.isPlaying(); })
        .var("time", [](const S& s) { return s.time(); })
        .method("Play", &S::Play)
        .method("Stop", &S::Stop)
        .method("Pause", &S::Pause)
        .method("UnPause", &S::UnPause)
        .method(
            "PlayOneShot", [](S& s, Ref<AudioClip> c) { s.PlayOneShot(c); },
            [](S& s, Ref<AudioClip> c, float scale) { s.PlayOneShot(c, scale); })
        .staticMethod(
            "PlayClipAtPoint", [](Ref<AudioClip> c, Vector3 p) { return S::PlayClipAtPoint(c, p); },
            [](Ref<AudioClip> c, Vector3 p, float v) { return S::PlayClipAtPoint(c, p, v); });

    // Both entries are static, so a script writes AudioListener.volume on the class itself and
    // needs no listener instance.
    lua::Class<AudioListener, Component>(L, "AudioListener")
        .staticVar(
            "volume", [] { return AudioListener::volume(); },
            [](float v) { AudioListener::setVolume(v); })
        .staticVar(
            "pause", [] { return AudioListener::pause(); },
            [](bool p) { AudioListener::setPause(p); });
}

}  // namespace engine::lua_bind

/*
 * Tells the component registry how to fill an AudioSource from template fields and how to copy
 * one, and registers AudioListener by name alone. The two lambdas handle the same six settings, so
 * a new one has to go into both.
 */
#include "engine/asset/AudioRegistry.h"

#include "engine/asset/ComponentRegistry.h"
#include "engine/audio/AudioSource.h"

namespace engine::audio {

void RegisterComponents(ComponentRegistry& reg) {
    reg.Register<AudioSource>(
        "AudioSource",
        [](AudioSource& s, const FieldReader& f) {
            s.setClip(f.Asset<AudioClip>("clip"));
            // An absent optional field leaves the component's current value alone.
            if (auto v = f.Bool("loop")) s.setLoop(*v);
            if (auto v = f.Number("volume")) s.setVolume(static_cast<float>(*v));
            if (auto v = f.Number("pitch")) s.setPitch(static_cast<float>(*v));
            if (auto v = f.Bool("mute")) s.setMute(*v);
            if (auto v = f.Bool("playOnAwake")) s.playOnAwake = *v;
        },
        [](AudioSource& s, const AudioSource& src, const CopyContext&) {
            s.setClip(src.clip());  // clips are shared assets
            s.setLoop(src.loop());
            s.setVolume(src.volume());
            s.setPitch(src.pitch());
            s.setMute(src.mute());
            s.playOnAwake = src.playOnAwake;
        });
    reg.Register<AudioListener>("AudioListener");
}

}  // namespace engine::audio

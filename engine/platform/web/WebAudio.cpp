/*
 * Plays sounds through one JavaScript object kept on Module, which holds the samples, the buffers
 * made from them and the source each voice started last. The constructor installs it, Load
 * replaces all the sounds, and Play and Stop find a source by its voice number. Samples loaded
 * before the first gesture wait as plain arrays until unlock creates the context and turns them
 * into buffers.
 */
#include "engine/platform/web/WebAudio.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, roadlink_audio_install, (), {
    if (Module["roadlinkAudio"]) return;
    var a = {ctx: null, out: null, pcm: [], buffers: [], voices: {}, started: 0, rate: 44100};
    function buffer(i) {
        var pcm = a.pcm[i];
        if (!pcm || !pcm.length) return null;
        var b = a.ctx.createBuffer(1, pcm.length, a.rate);
        b.getChannelData(0).set(pcm);
        return b;
    }
    a.unlock = function () {
        // The listeners stay in place, so a context that could not be created, or is still
        // suspended, is tried again at the next gesture.
        if (!a.ctx) {
            var Context = window.AudioContext || window.webkitAudioContext;
            if (!Context) return;
            try { a.ctx = new Context(); } catch (e) { return; }
            var limiter = a.ctx.createDynamicsCompressor();
            // With no knee and a ratio of 20, a level 20 dB over the threshold comes out 1 dB over
            // it, before the node's own makeup gain.
            limiter.threshold.value = -3;
            limiter.knee.value = 0;
            limiter.ratio.value = 20;
            limiter.attack.value = 0.001;
            limiter.release.value = 0.08;
            limiter.connect(a.ctx.destination);
            a.out = limiter;
            for (var i = 0; i < a.pcm.length; ++i) a.buffers[i] = buffer(i);
        }
        if (a.ctx.state === "suspended" && !document.hidden) a.ctx.resume();
    };
    // Read by the page's tests: quoted, so that the minifier keeps these names.
    a["state"] = function () {
        return {"context": a.ctx ? a.ctx.state : "none", "started": a.started};
    };
    var gestures = ["touchend", "mousedown", "pointerup", "click", "keydown"];
    gestures.forEach(function (type) { window.addEventListener(type, a.unlock, true); });
    document.addEventListener("visibilitychange", function () {
        if (!a.ctx) return;
        if (document.hidden) a.ctx.suspend(); else a.ctx.resume();
    });
    Module["roadlinkAudio"] = a;
});

// HEAPF32 is indexed by float, so byte address 4096 is element 1024. The slice is a copy, so the
// caller's samples need not outlive the call.
EM_JS(void, roadlink_audio_load, (int index, const float* samples, int length), {
    var a = Module["roadlinkAudio"];
    a.pcm[index] = HEAPF32.slice(samples >> 2, (samples >> 2) + length);
    a.buffers[index] = null;
    if (a.ctx && length > 0) {
        var b = a.ctx.createBuffer(1, length, a.rate);
        b.getChannelData(0).set(a.pcm[index]);
        a.buffers[index] = b;
    }
});

EM_JS(void, roadlink_audio_clear, (), {
    var a = Module["roadlinkAudio"];
    for (var v in a.voices) { try { a.voices[v].stop(); } catch (e) {} }
    a.voices = {};
    a.pcm = [];
    a.buffers = [];
});

// A source replaced on its voice may end later; comparing it with the current entry keeps its
// onended from deleting the newer one.
EM_JS(void, roadlink_audio_play, (int voice, int sound, float rate), {
    var a = Module["roadlinkAudio"];
    if (!a.ctx || a.ctx.state !== "running" || !a.buffers[sound]) return;
    var source = a.ctx.createBufferSource();
    source.buffer = a.buffers[sound];
    source.playbackRate.value = rate;
    source.connect(a.out);
    source.onended = function () { if (a.voices[voice] === source) delete a.voices[voice]; };
    a.voices[voice] = source;
    source.start();
    ++a.started;
});

EM_JS(void, roadlink_audio_stop, (int voice), {
    var a = Module["roadlinkAudio"];
    var source = a.voices[voice];
    if (!source) return;
    delete a.voices[voice];
    try { source.stop(); } catch (e) {}
});

EM_JS(void, roadlink_audio_stop_all, (), {
    var a = Module["roadlinkAudio"];
    for (var v in a.voices) { try { a.voices[v].stop(); } catch (e) {} }
    a.voices = {};
});
// clang-format on

} // namespace

namespace eng::platform {

WebAudio::WebAudio() {
    roadlink_audio_install();
}

// Indices are positions in `sounds`. A null entry is skipped but keeps its number, and playing it
// does nothing.
void WebAudio::Load(const std::vector<audio::Samples>& sounds) {
    roadlink_audio_clear();
    for (size_t i = 0; i < sounds.size(); ++i)
        if (sounds[i])
            roadlink_audio_load(static_cast<int>(i), sounds[i]->data(), static_cast<int>(sounds[i]->size()));
}

void WebAudio::Play(int voice, int sound, float rate) {
    roadlink_audio_play(voice, sound, rate);
}

void WebAudio::Stop(int voice) {
    roadlink_audio_stop(voice);
}

void WebAudio::StopAll() {
    roadlink_audio_stop_all();
}

} // namespace eng::platform

#pragma once

// Control of the platform layer from outside the game: tests and demo
// scripts inject the events a user or the system would cause, and choose the
// window system. The game itself never calls these.

#include <functional>
#include <string>
#include <vector>

namespace kvplatform {

enum E_WINDOW_SYSTEM {
    EWS_AUTO,     // X11 when DISPLAY is set, else headless
    EWS_HEADLESS, // surfaceless EGL with a pbuffer
    EWS_X11       // X11, failing when no display opens
};
void setWindowSystem(E_WINDOW_SYSTEM system);
// The system in use once a display was asked for (EWS_AUTO before that).
E_WINDOW_SYSTEM activeWindowSystem();

// Frame pacing of eglSwapBuffers; on by default, off when KV_TEST is set.
void setFramePacing(bool on);

// Events as the services would queue them. Only requested domains reach
// bps_get_event; the rest is dropped when taken.
void injectTouch(int screenEventType, int id, int x, int y);
void injectWindowState(int navigatorWindowState);
void injectExit();
void injectKeyboard(bool visible);
// A key stroke (down, then up) of a key symbol (platform/keycodes.h).
void injectKey(int keySym);
// A stroke per character of UTF-8 text, as typing it would give.
void injectText(const std::string& utf8);
// The key symbol the X11 window passes on for an X key symbol: Latin-1 and
// Unicode symbols type their character; backspace, tab, the two enter keys
// and escape have codes of their own; anything else (modifiers, function
// keys) gives 0 and is not passed on.
int keySymbolOfX11(unsigned long x11KeySym);

// Called whenever bps_get_event finds the queue empty, before it answers; a
// hook may inject events, which are then returned. Empty to remove.
void setEventPollHook(std::function<void()> hook);

// Events queued and not yet taken.
int pendingEventCount();

// Replaces the start of the browser by navigator_invoke; receives the
// argument vector. Empty to restore the real browser.
void setBrowserLauncher(std::function<int(const std::vector<std::string>& argv)> launcher);

// How many reads of its state object a clip keeps reporting "playing" after
// mmr_play (0, the default: finished at once). The position advances by
// 40 ms for each read of the status object while playing.
void setVideoClipLength(int stateReads);

// The output behind snd_pcm_open_preferred (platform/asound.h).
enum E_AUDIO_OUTPUT {
    EAO_AUTO, // ALSA's "default" device when it opens, else the null sink
    EAO_ALSA, // ALSA only; the open fails without a device
    EAO_NULL  // the null sink, paced at real time
};
void setAudioOutput(E_AUDIO_OUTPUT output);
// Non-empty: the null sink also writes what it plays to this WAV file
// (16-bit PCM, the channel's rate and voices), complete once the channel
// is drained or closed.
void setAudioCapture(const std::string& wavPath);

// What the channels opened so far did.
struct SAudioOutputStats {
    int opens = 0;           // channels opened
    int alsaOpens = 0;       // of which through ALSA
    long long frames = 0;    // frames taken by writes
    int underruns = 0;
};
SAudioOutputStats audioOutputStats();

// Clears queued events, requests, hooks and the settings above, so that each
// test starts from a fresh platform.
void resetForTest();

} // namespace kvplatform

#pragma once

#include "corva/CorvaSoundPackXML.h"
#include "corva/CorvaTypes.h"
#include "corva/DataSourceTypes.h"
#include "corva/Handle.h"

#include "quarn/core/vector3d.h"

class ISoundSceneState;

namespace corva {
class CorvaEngine;
}

// The game's one entry to sound. It owns the audio engine and the sound
// pack ("sounds.xml" in "sounds.gla"), loads a pack sound's data on its
// first play, and plays sounds by label or uid: flat at the listener (the
// interface), positioned in the world, or as an event (a pool of variants)
// with the distance presets of its group; music with an interactive state.
// Callers keep the handles it returns to stop or move a sound; anything
// that cannot play gives the empty handle, which every call accepts.
//
// Fades are milliseconds here and seconds in the engine. Groups, as the
// game uses them: 1 and 2 music, 3 to 10 effects, 3 the interface, 4 close
// and 5 far world effects, 9 and 10 cut when a cinematic is skipped.
// Main thread only; the engine's threads do the audio work.
class CorvaSoundManager {
public:
    enum E_LOOP { LOOP_FROM_PACK = -1, LOOP_ONCE = 0, LOOP_ON = 1 };
    enum E_MUSIC_STATE { MUSIC_STATE_CALM = 0, MUSIC_STATE_BUSY = 1 };
    enum {
        MUSIC_GROUPS = 0x6,
        EFFECT_GROUPS = 0x7F8,
        INTERFACE_GROUP = 3,
        CLOSE_GROUP = 4,
        FAR_GROUP = 5,
        CINEMATIC_GROUPS = 0x600,
        ALL_GROUPS = -1,
        ALL_BUT_INTERFACE = ~(1 << INTERFACE_GROUP),
        MAX_LISTED_EMITTERS = 10, // per sound, for the uid operations
        ENGINE_BANKS = 12,
        MUSIC_STATE_ROWS = 3
    };
    // Music-state names by row (the level's music) and state.
    static const char* const s_musicStates[MUSIC_STATE_ROWS][2];
    // The game's music volume setting is scaled by this before it sets the music groups.
    static const float s_musicVolumeAdjust;

    // Made once, by the application when its start-up reaches the sound.
    static void CreateInstance();
    static void DeleteInstance();
    static CorvaSoundManager* GetInstance() { return s_instance; }

    // Flat at the listener, unattenuated. LOOP_FROM_PACK takes the pack's flag.
    corva::EmitterHandle Play(int uid, E_LOOP loop, int fadeInMs);
    // The empty handle for an unknown label or while a cinematic is skipped.
    corva::EmitterHandle Play(const char* label, E_LOOP loop, int fadeInMs);
    // Positioned; negative distances take the listener defaults (SetListenerPos).
    corva::EmitterHandle Play3D(const char* label, const quarn::core::vector3df& position, bool unused,
                                float referenceDistance, float maxDistance);
    // An event's variant (or a sound of that label) at a position, with the
    // distance presets of groups 4 and 5; cull refuses one beyond its maximum
    // distance from the listener.
    corva::EmitterHandle PlayEvent(const char* label, const quarn::core::vector3df& position, bool cull,
                                   float referenceDistance, float maxDistance);
    // A pack sound at a position; of the pack values passed, only the bank is used.
    corva::EmitterHandle PlaySoundPackSound(int uid, const char* file, corva::FormatTypes format, int group, int bank,
                                            corva::CorvaSourceLoadingFlags flags,
                                            const quarn::core::vector3df& position, float referenceDistance,
                                            float maxDistance);
    bool ExistsEvent(const char* label);
    // The distances every positional event takes from now on, over the
    // presets; a minimum of exactly 1 (the default) gives the presets back.
    void SetDistanceOverride(float minimum, float maximum) {
        m_overrideMinimum = minimum;
        m_overrideMaximum = maximum;
    }
    float GetOverrideMinimum() const { return m_overrideMinimum; }
    float GetOverrideMaximum() const { return m_overrideMaximum; }

    // True when a new music was started; the current one only changes its state.
    bool PlayMusic(int uid, bool loop, bool stopIfNone, int fadeMs, E_MUSIC_STATE state);
    bool PlayMusic(const char* label, bool loop, bool stopIfNone, int fadeMs, E_MUSIC_STATE state);
    void SetMusicState(E_MUSIC_STATE state);
    void StopMusic(int fadeMs);
    bool IsMusicPlaying();
    // Plays the last music started again, after StopMusic.
    void RestartMusic(int fadeMs);
    int GetCurrentMusic() const { return m_currentMusic; }
    E_MUSIC_STATE GetMusicState() const { return m_musicState; }
    // The level's music row of s_musicStates.
    void SetMusicStateRow(int row) { m_musicStateRow = row; }
    // The state name that a music started now would get.
    static const char* MusicStateName(int row, E_MUSIC_STATE state);

    void Stop(corva::EmitterHandle handle, int fadeOutMs);
    // Every emitter of the sound (at most 10).
    void Stop(int uid, int fadeOutMs);
    void Stop(const char* label, int fadeOutMs);
    void Pause(corva::EmitterHandle handle);
    void Resume(corva::EmitterHandle handle);
    void Pause(int uid);
    void Resume(int uid);
    void StopSounds(int groupMask);
    void StopAllSounds();
    // Every group but the interface's.
    void StopAllButInterface();
    void PauseAllSounds(int groupMask);
    void ResumeAllSounds(int groupMask);

    bool IsSoundPlaying(corva::EmitterHandle& handle);
    // Playing or paused: not yet finished or stopped.
    bool IsSoundAlive(corva::EmitterHandle& handle);
    bool IsSoundPlaying(int uid);
    bool IsSoundPlaying(const char* label);
    // -1 for an unknown label.
    int GetSoundUid(const char* label);

    void SetSoundVolume(int groupMask, float volume);
    float GetSoundVolume(int group);
    void SetMasterVolume(float volume);
    float GetMasterVolume();
    // For sounds started later; the mask and the fade are not used.
    void SetPitch(int groupMask, float pitch, float fade);
    void SetListenerPos(const quarn::core::vector3df& position, const quarn::core::vector3df& forward,
                        const quarn::core::vector3df& up, int referenceDistance, int maxDistance, float rolloff);
    void GetListenerPos(quarn::core::vector3df& position);
    void SetEmitterPos(corva::EmitterHandle& handle, quarn::core::vector3df position);

    // Loads once; a failed load keeps the empty handle until UnloadSound.
    void LoadSound(int uid);
    void UnloadSound(int uid);
    void UnloadAllSounds();
    bool IsLoaded(int uid) const;

    // The level's cinematic state; null (the default) when no level runs.
    void SetSceneState(ISoundSceneState* state) { m_scene = state; }

    // Media-player controls of the tablet: none on this platform.
    void IPodControl(const char*) {}
    void UpdateIPodAsync() {}
    const char* GetIPodPlaylistName(int) { return "temporary string"; }

    corva::CorvaSoundPackXML& GetPack() { return m_pack; }

private:
    CorvaSoundManager();
    ~CorvaSoundManager();
    CorvaSoundManager(const CorvaSoundManager&) = delete;
    CorvaSoundManager& operator=(const CorvaSoundManager&) = delete;

    bool InPack(int uid) const { return uid >= 0 && uid < m_soundCount; }
    // Loaded and ready, after loading on demand; null otherwise.
    corva::DataHandle* ReadySound(int uid);
    bool SkipsCinematic() const;
    void ConfigureBanks();
    int ListEmitters(int uid, corva::EmitterHandle* array);

    corva::CorvaEngine* m_engine = nullptr;
    corva::DataHandle** m_data = nullptr;
    int m_soundCount = 0;
    int m_currentMusic = -1;
    E_MUSIC_STATE m_musicState = MUSIC_STATE_CALM;
    int m_musicStateRow = 0;
    int m_rememberedMusic = -1;
    bool m_rememberedLoop = true;
    int m_defaultReferenceDistance = 1000;
    int m_defaultMaxDistance = 1000;
    float m_rolloff = 1.0f;
    float m_pitch = 1.0f;
    corva::CorvaSoundPackXML m_pack;
    ISoundSceneState* m_scene = nullptr;
    float m_overrideMinimum = 1.f;
    float m_overrideMaximum = 1.f;

    static CorvaSoundManager* s_instance;
};

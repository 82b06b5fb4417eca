// A pack sound's data is loaded on its first play and kept until it is
// unloaded (a level's start and end unload everything). A load that fails
// keeps its empty handle, so later plays give the empty handle at once
// instead of trying the file again every time.
//
// Flat sounds play relative to the listener at its own position with a
// reference distance far beyond any map, so they are never attenuated;
// positioned sounds take the distances given, else the listener defaults.
// A group whose 3D mode is "relative" is converted once into the
// listener's frame at the start: it then follows the listener.
#include "Sound/CorvaSoundManager.h"

#include "Application/Log/CGameLog.h"
#include "Application/Settings/CDebugSettings.h"
#include "Application/Settings/CDesignSettings.h"
#include "Sound/CustomFileSystemInterface.h"
#include "Sound/ISoundSceneState.h"
#include "corva/CorvaEngine.h"
#include "corva/CorvaUtils.h"
#include "corva/PositionalModel.h"
#include "corva/FileSystemInterface.h"

#include <cmath>

// Null until CreateInstance runs and again after DeleteInstance.
CorvaSoundManager* CorvaSoundManager::s_instance = nullptr;

// The row comes from m_musicStateRow and the column is the E_MUSIC_STATE value itself, so row 1
// with column 1 gives "intense". MusicStateName checks both before indexing.
const char* const CorvaSoundManager::s_musicStates[MUSIC_STATE_ROWS][2] = {
    {"idle", "action"},   // row 0
    {"quiet", "intense"}, // row 1
    {"quiet", "action"},  // row 2
};
const float CorvaSoundManager::s_musicVolumeAdjust = 0.7f;

namespace {

using quarn::core::vector3df;

// Far beyond any map: a flat sound is never attenuated.
const float FLAT_REFERENCE_DISTANCE = 1e15f;

// The design settings' distance presets, with their defaults when the
// settings are not loaded.
struct SDistances {
    // Handed to the engine as the emitter's reference distance.
    float reference;
    // Handed to the engine as the emitter's maximum distance, and also the radius beyond which
    // PlayEvent culls a sound.
    float maximum;
};

SDistances closeDistances() {
    const CDesignSettings* design = CDesignSettings::instance();
    return design ? SDistances{design->SFX_MIN_DISTANCE_CLOSE, design->SFX_MAX_DISTANCE_CLOSE}
                  : SDistances{1500.0f, 2500.0f};
}

SDistances farDistances() {
    const CDesignSettings* design = CDesignSettings::instance();
    return design ? SDistances{design->SFX_MIN_DISTANCE_FAR, design->SFX_MAX_DISTANCE_FAR}
                  : SDistances{10000.0f, 25000.0f};
}

SDistances cutsceneDistances() {
    const CDesignSettings* design = CDesignSettings::instance();
    return design ? SDistances{design->SFX_MIN_DISTANCE_CUTSCENE_DEFAULT, design->SFX_MAX_DISTANCE_CUTSCENE_DEFAULT}
                  : SDistances{1000.0f, 10000.0f};
}

// Sounds are on when there are no debug settings.
bool playSoundsEnabled() {
    const CDebugSettings* debug = CDebugSettings::instance();
    return !debug || debug->PLAY_SOUNDS;
}

// A zero vector is returned unchanged, which avoids dividing by zero.
vector3df normalised(const vector3df& v) {
    const float length = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    return length > 0.0f ? vector3df(v.X / length, v.Y / length, v.Z / length) : v;
}

// The order of the arguments sets the sign: forward (0,0,-1) crossed with up (0,1,0) gives the
// side (1,0,0), and swapping them gives (-1,0,0).
vector3df cross(const vector3df& a, const vector3df& b) {
    return vector3df(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

float dot(const vector3df& a, const vector3df& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// Callers give fades in milliseconds while the engine takes seconds: 250 becomes 0.25.
float seconds(int milliseconds) { return static_cast<float>(milliseconds) / 1000.0f; }

} // namespace

// A second call keeps the existing manager.
void CorvaSoundManager::CreateInstance() {
    if (!s_instance)
        s_instance = new CorvaSoundManager();
}

// Deleting null does nothing, so this may be called without an instance. Clearing the pointer lets
// CreateInstance build a new manager later.
void CorvaSoundManager::DeleteInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// The order matters: the archive and the open function are in place before the pack is read, the
// pack's count sizes the handle table, and the banks need both the pack and the engine.
CorvaSoundManager::CorvaSoundManager() {
    // The library's files: "sounds.gla" first, then loose ones found by the engine's file system.
    if (corva::FileSystemInterface* files = corva::FileSystemInterface::GetInstance())
        files->SetArchive("sounds.gla", true, true, true);
    corva::FileSystemInterface::m_IOFunc.open = &_CorvaOpen;
    m_pack.LoadXML("sounds.xml");
    m_soundCount = m_pack.GetSoundCount();
    // A negative count would turn into a huge size in the allocation below. With 0 the table is
    // empty and there is no sound to load.
    if (m_soundCount < 0)
        m_soundCount = 0;
    // The trailing parentheses set each slot to null, which is how LoadSound recognises a sound
    // that has not been loaded.
    m_data = new corva::DataHandle*[static_cast<std::size_t>(m_soundCount)]();
    m_engine = corva::CorvaEngine::GetCorvaEngine();
    if (m_engine) {
        m_engine->Initialize();
        m_engine->Set3DGeneralParameteri(corva::CorvaEngineInternal::EGP_DISTANCE_MODEL,
                                         corva::PositionalModel::EDM_LINEAR_CLAMPED);
    }
    ConfigureBanks();
}

// The data handles are released while the engine they belong to still exists; only then is the
// engine destroyed.
CorvaSoundManager::~CorvaSoundManager() {
    UnloadAllSounds();
    delete[] m_data;
    m_data = nullptr;
    corva::CorvaEngine::DestroyCorvaEngine();
}

// Bank 0 keeps the engine's default; the engine refuses ids beyond its banks.
void CorvaSoundManager::ConfigureBanks() {
    const int banks = m_pack.GetBankCount();
    if (banks > ENGINE_BANKS)
        CGameLog::warning("Xml file define %d banks, but only %d are defined in configuration, change "
                          "CORVA_NUM_PRIORITY_BANK to match actual bank count",
                          banks, static_cast<int>(ENGINE_BANKS));
    if (!m_engine)
        return;
    // A bank without information in the pack is skipped and keeps the engine's own settings.
    for (int uid = 1; uid < banks; ++uid) {
        int threshold = 0;
        int maxPlaybacks = 0;
        int behaviour = corva::PBB_REFUSE;
        if (m_pack.GetBankInfo(uid, threshold, maxPlaybacks, behaviour))
            m_engine->SetPriorityBank(uid, threshold, maxPlaybacks, static_cast<corva::PriorityBankBehavior>(behaviour));
    }
}

// Without a scene nothing is skipped. The checks sit in the calls that take a label for a sound or
// an event; Play by uid does not ask, so music started through PlayMusic is not held back.
bool CorvaSoundManager::SkipsCinematic() const { return m_scene && m_scene->IsSkippingCinematic(); }

// True as soon as a handle object exists, even an empty one left by a failed load. Whether it can
// be played is for IsReady to say.
bool CorvaSoundManager::IsLoaded(int uid) const { return InPack(uid) && m_data[uid]; }

void CorvaSoundManager::LoadSound(int uid) {
    if (!InPack(uid) || m_data[uid])
        return;
    const char* file = nullptr;
    corva::FormatTypes format = corva::FT_NONE;
    int group = 0;
    int bank = 0;
    corva::CorvaSourceLoadingFlags flags = 0;
    // The slot stays null when the pack has no source information, so the next call asks the pack
    // again.
    if (!m_pack.GetDataSourceInfo(uid, file, format, group, bank, flags))
        return;
    m_data[uid] = new corva::DataHandle(
        corva::CorvaUtils::LoadDataSourceFromFileEx(file, static_cast<int>(format), flags, group));
}

void CorvaSoundManager::UnloadSound(int uid) {
    if (!InPack(uid) || !m_data[uid])
        return;
    delete m_data[uid]; // drops the reference: the source goes with the next sources pass
    m_data[uid] = nullptr;
}

void CorvaSoundManager::UnloadAllSounds() {
    for (int uid = 0; uid < m_soundCount; ++uid)
        UnloadSound(uid);
}

// Loads the sound on demand and returns its handle only if it can be played now; otherwise the
// caller drops the play, nothing is queued. The pointer still belongs to m_data and is valid until
// UnloadSound deletes it.
corva::DataHandle* CorvaSoundManager::ReadySound(int uid) {
    if (!m_engine || !InPack(uid))
        return nullptr;
    LoadSound(uid);
    corva::DataHandle* data = m_data[uid];
    if (!data || !m_engine->IsReady(*data))
        return nullptr;
    return data;
}

corva::EmitterHandle CorvaSoundManager::Play(int uid, E_LOOP loop, int fadeInMs) {
    if (!playSoundsEnabled())
        return corva::EmitterHandle();
    corva::DataHandle* data = ReadySound(uid);
    if (!data)
        return corva::EmitterHandle();
    const char* file = nullptr;
    corva::FormatTypes format = corva::FT_NONE;
    int group = 0;
    int bank = 0;
    corva::CorvaSourceLoadingFlags flags = 0;
    m_pack.GetDataSourceInfo(uid, file, format, group, bank, flags);
    // The bank is set on the data source, not on the emitter, and before the emitter is created
    // from it.
    m_engine->SetPriorityBankId(*data, bank);

    int priority = 0;
    bool looping = false;
    corva::Corva3DSoundType mode = corva::C3DST_FLAT;
    const char* bus = "";
    // A sound whose group slot the pack lacks keeps its source's group.
    const bool described = m_pack.GetEmitterInfo(uid, priority, group, looping, mode, bus);
    // LOOP_FROM_PACK keeps the pack's flag. LOOP_ON forces looping and any other value forces a
    // single play, whatever the pack says.
    if (loop != LOOP_FROM_PACK)
        looping = loop == LOOP_ON;

    corva::EmitterHandle emitter = m_engine->CreateEmitter(*data, priority, nullptr);
    // The pack's 3D mode is read above but plays no part here: this overload makes a flat sound of
    // any pack entry. The emitter is fully set up before Play starts it.
    m_engine->Set3DEmitterParameterf(emitter, corva::EEP_REFERENCE_DISTANCE, FLAT_REFERENCE_DISTANCE);
    m_engine->Set3DEmitterParameteri(emitter, corva::EEP_RELATIVE, 1);
    m_engine->Set3DEmitterPosition(emitter, 0.0f, 0.0f, 0.0f);
    // The engine's parameter is not const, hence the cast; a null bus is sent as an empty name.
    m_engine->SetDSPEmitterParameter(emitter, 0, const_cast<char*>(bus ? bus : ""));
    if (described)
        m_engine->SetGroup(emitter, group);
    m_engine->SetPitch(emitter, m_pitch, 0.0f);
    m_engine->Play(emitter, looping, seconds(fadeInMs));
    return emitter;
}

// An unknown label gives a negative uid and so an empty handle.
corva::EmitterHandle CorvaSoundManager::Play(const char* label, E_LOOP loop, int fadeInMs) {
    if (SkipsCinematic())
        return corva::EmitterHandle();
    const int uid = GetSoundUid(label);
    if (uid < 0)
        return corva::EmitterHandle();
    return Play(uid, loop, fadeInMs);
}

// Uses the caller's distances without the group, cutscene or override presets of PlayEvent, and
// never culls. Negative distances select the listener defaults further down.
corva::EmitterHandle CorvaSoundManager::Play3D(const char* label, const vector3df& position, bool,
                                               float referenceDistance, float maxDistance) {
    if (SkipsCinematic())
        return corva::EmitterHandle();
    const int uid = GetSoundUid(label);
    if (uid < 0)
        return corva::EmitterHandle();
    const char* file = nullptr;
    corva::FormatTypes format = corva::FT_NONE;
    int group = 0;
    int bank = 0;
    corva::CorvaSourceLoadingFlags flags = 0;
    m_pack.GetDataSourceInfo(uid, file, format, group, bank, flags);
    return PlaySoundPackSound(uid, file, format, group, bank, flags, position, referenceDistance, maxDistance);
}

// Shared last step of Play3D and PlayEvent. Of the source information passed in, only the bank is
// used; priority, group, looping, 3D mode and bus are read from the pack's emitter information.
corva::EmitterHandle CorvaSoundManager::PlaySoundPackSound(int uid, const char*, corva::FormatTypes, int, int bank,
                                                           corva::CorvaSourceLoadingFlags, const vector3df& position,
                                                           float referenceDistance, float maxDistance) {
    if (!playSoundsEnabled())
        return corva::EmitterHandle();
    corva::DataHandle* data = ReadySound(uid);
    if (!data)
        return corva::EmitterHandle();
    m_engine->SetPriorityBankId(*data, bank);
    int priority = 0;
    int group = 0;
    bool looping = false;
    corva::Corva3DSoundType mode = corva::C3DST_FLAT;
    const char* bus = "";
    const bool described = m_pack.GetEmitterInfo(uid, priority, group, looping, mode, bus);
    corva::EmitterHandle emitter = m_engine->CreateEmitter(*data, priority, nullptr);

    vector3df where = position;
    // The two distances go as a pair: if either is negative both are replaced, so (500, -1) does
    // not keep the 500. The defaults are the ones last given to SetListenerPos.
    if (referenceDistance < 0.0f || maxDistance < 0.0f) {
        referenceDistance = static_cast<float>(m_defaultReferenceDistance);
        maxDistance = static_cast<float>(m_defaultMaxDistance);
    }
    m_engine->Set3DEmitterParameterf(emitter, corva::EEP_REFERENCE_DISTANCE, referenceDistance);
    m_engine->Set3DEmitterParameterf(emitter, corva::EEP_MAX_DISTANCE, maxDistance);
    m_engine->Set3DEmitterParameterf(emitter, corva::EEP_ROLLOFF, m_rolloff);
    if (mode == corva::C3DST_RELATIVE) {
        // Listener-relative: the position in the listener's frame (side, up, forward).
        float f[6] = {0, 0, 0, 0, 0, 0};
        // Example: listener at (10,0,0) facing (0,0,-1) with up (0,1,0), sound at (13,0,-4). The
        // offset is (3,0,-4), the side axis (1,0,0), and the result (3,0,4): 3 to the side and 4
        // ahead.
        vector3df listener;
        m_engine->Get3DListenerOrientation(f[0], f[1], f[2], f[3], f[4], f[5]);
        m_engine->Get3DListenerPosition(listener.X, listener.Y, listener.Z);
        const vector3df forward = normalised(vector3df(f[0], f[1], f[2]));
        const vector3df up(f[3], f[4], f[5]);
        const vector3df side = normalised(cross(forward, up));
        // Up is rebuilt from side and forward, so the three axes stay perpendicular even when the
        // listener's up vector is not at a right angle to forward.
        const vector3df upright = normalised(cross(side, forward));
        const vector3df offset(position.X - listener.X, position.Y - listener.Y, position.Z - listener.Z);
        where = vector3df(dot(side, offset), dot(upright, offset), dot(forward, offset));
        m_engine->Set3DEmitterParameteri(emitter, corva::EEP_RELATIVE, 1);
    }
    // Still the world position unless the relative branch above replaced it.
    m_engine->Set3DEmitterPosition(emitter, where.X, where.Y, where.Z);
    m_engine->SetDSPEmitterParameter(emitter, 0, const_cast<char*>(bus ? bus : ""));
    if (described)
        m_engine->SetGroup(emitter, group);
    m_engine->SetPitch(emitter, m_pitch, 0.0f);
    m_engine->Play(emitter, looping, 0.0f);
    return emitter;
}

// Resolves the label, settles the distances, culls, then plays. The distance rules run from
// weakest to strongest, each overwriting the one before: caller's values, group preset, scripted
// listener, manual override.
corva::EmitterHandle CorvaSoundManager::PlayEvent(const char* label, const vector3df& position, bool cull,
                                                  float referenceDistance, float maxDistance) {
    if (SkipsCinematic())
        return corva::EmitterHandle();
    int uid = -1;
    // An event name takes precedence over a sound of the same name; the label is tried as a plain
    // sound only when no such event exists.
    const int event = m_pack.GetEventUid(label);
    if (event >= 0) {
        if (!m_pack.GetEventSoundUid(event, uid) || uid < 0)
            return corva::EmitterHandle(); // the event chose silence this time
    } else {
        uid = GetSoundUid(label);
        if (uid < 0)
            return corva::EmitterHandle();
    }
    const char* file = nullptr;
    corva::FormatTypes format = corva::FT_NONE;
    int group = 0;
    int bank = 0;
    corva::CorvaSourceLoadingFlags flags = 0;
    if (!m_pack.GetDataSourceInfo(uid, file, format, group, bank, flags))
        return corva::EmitterHandle();

    // Sounds in these two groups ignore the caller's distances. Without design settings a close
    // sound gets 1500 and 2500.
    if (group == CLOSE_GROUP || group == FAR_GROUP) {
        const SDistances preset = group == CLOSE_GROUP ? closeDistances() : farDistances();
        referenceDistance = preset.reference;
        maxDistance = preset.maximum;
    }
    // While a script holds the listener, the cutscene distances apply to sounds of all groups.
    if (m_scene && m_scene->HasScriptedListener()) {
        const SDistances preset = cutsceneDistances();
        referenceDistance = preset.reference;
        maxDistance = preset.maximum;
    }
    // A minimum of exactly 1 means that no override is in force.
    if (m_overrideMinimum != 1.f) {
        referenceDistance = m_overrideMinimum;
        maxDistance = m_overrideMaximum;
    }
    if (cull && m_engine) {
        vector3df listener;
        m_engine->Get3DListenerPosition(listener.X, listener.Y, listener.Z);
        const vector3df offset(position.X - listener.X, position.Y - listener.Y, position.Z - listener.Z);
        // Comparing squares saves the root. With a maximum of 2500, an offset of (1500,2000,0)
        // gives 6,250,000 on both sides and still plays. The test has to come after the distance
        // rules, since it uses their final maximum.
        if (dot(offset, offset) > maxDistance * maxDistance)
            return corva::EmitterHandle();
    }
    return PlaySoundPackSound(uid, file, format, group, bank, flags, position, referenceDistance, maxDistance);
}

bool CorvaSoundManager::ExistsEvent(const char* label) { return m_pack.GetEventUid(label) >= 0; }

// A row or state outside the table falls back to "idle" rather than reading past its end.
const char* CorvaSoundManager::MusicStateName(int row, E_MUSIC_STATE state) {
    if (row < 0 || row >= MUSIC_STATE_ROWS || state < MUSIC_STATE_CALM || state > MUSIC_STATE_BUSY)
        return s_musicStates[0][0];
    return s_musicStates[row][state];
}

// Returns true only when uid becomes the new current track. A uid of -1 means no music: the
// running track then stops only if stopIfNone is set.
bool CorvaSoundManager::PlayMusic(int uid, bool loop, bool stopIfNone, int fadeMs, E_MUSIC_STATE state) {
    if (uid == -1) {
        if (stopIfNone)
            StopMusic(fadeMs);
        return false;
    }
    // The current track is not started again; only its state may change, and the loop and fade
    // arguments are ignored.
    if (uid == m_currentMusic) {
        SetMusicState(state);
        return false;
    }
    // Has to run before m_currentMusic is overwritten, because StopMusic finds the old track
    // through it. Both tracks use fadeMs, so the old one fades out while the new one fades in.
    StopMusic(fadeMs);
    m_musicState = state;
    m_currentMusic = uid;
    m_rememberedMusic = uid; // RestartMusic plays the last music started
    m_rememberedLoop = loop;
    corva::EmitterHandle emitter = Play(uid, loop ? LOOP_ON : LOOP_ONCE, fadeMs);
    // The state is given to the new emitter directly; SetMusicState would do nothing here, as
    // m_musicState already holds this value.
    if (m_engine)
        m_engine->SetInteractiveMusicState(emitter, MusicStateName(m_musicStateRow, state));
    return true;
}

// A null label becomes -1 and is treated as no music.
bool CorvaSoundManager::PlayMusic(const char* label, bool loop, bool stopIfNone, int fadeMs, E_MUSIC_STATE state) {
    return PlayMusic(GetSoundUid(label), loop, stopIfNone, fadeMs, state);
}

void CorvaSoundManager::SetMusicState(E_MUSIC_STATE state) {
    if (m_currentMusic == -1 || state == m_musicState)
        return;
    m_musicState = state;
    corva::EmitterHandle first;
    // Only one emitter is asked for, and it alone gets the new state. The state is remembered even
    // when no emitter is found.
    if (m_engine && IsLoaded(m_currentMusic) && m_engine->GetEmitterHandles(*m_data[m_currentMusic], &first, 1) > 0)
        m_engine->SetInteractiveMusicState(first, MusicStateName(m_musicStateRow, state));
}

void CorvaSoundManager::StopMusic(int fadeMs) {
    if (m_currentMusic == -1)
        return;
    Stop(m_currentMusic, fadeMs);
    // m_rememberedMusic is left as it is, which is what lets RestartMusic bring the track back.
    m_currentMusic = -1;
}

bool CorvaSoundManager::IsMusicPlaying() { return m_currentMusic != -1 && IsSoundPlaying(m_currentMusic); }

void CorvaSoundManager::RestartMusic(int fadeMs) {
    // After StopMusic the current track is -1 and differs from the remembered one, so that track
    // starts again in the calm state. While it is still current, nothing happens.
    if (m_rememberedMusic != -1 && m_rememberedMusic != m_currentMusic)
        PlayMusic(m_rememberedMusic, m_rememberedLoop, true, fadeMs, MUSIC_STATE_CALM);
}

// The array needs room for MAX_LISTED_EMITTERS handles. The result is 0 without an engine, so
// callers can use m_engine inside a loop over the count without checking it again.
int CorvaSoundManager::ListEmitters(int uid, corva::EmitterHandle* array) {
    if (!m_engine || !IsLoaded(uid))
        return 0;
    return m_engine->GetEmitterHandles(*m_data[uid], array, MAX_LISTED_EMITTERS);
}

void CorvaSoundManager::Stop(corva::EmitterHandle handle, int fadeOutMs) {
    if (m_engine)
        m_engine->Stop(handle, seconds(fadeOutMs));
}

// Stops the listed emitters of one sound, each with the same fade. The sound's data stays loaded
// for the next play.
void CorvaSoundManager::Stop(int uid, int fadeOutMs) {
    if (!m_engine || !IsLoaded(uid) || !m_engine->IsReady(*m_data[uid]))
        return;
    corva::EmitterHandle emitters[MAX_LISTED_EMITTERS];
    const int count = ListEmitters(uid, emitters);
    for (int i = 0; i < count; ++i)
        m_engine->Stop(emitters[i], seconds(fadeOutMs));
}

// A null label gives -1, which the uid overload rejects before it touches the table.
void CorvaSoundManager::Stop(const char* label, int fadeOutMs) { Stop(GetSoundUid(label), fadeOutMs); }

void CorvaSoundManager::Pause(corva::EmitterHandle handle) {
    if (m_engine)
        m_engine->Pause(handle, 0.0f);
}

void CorvaSoundManager::Resume(corva::EmitterHandle handle) {
    if (m_engine)
        m_engine->Resume(handle, 0.0f);
}

// Works on the sound's listed emitters and pauses them at once, without a fade.
void CorvaSoundManager::Pause(int uid) {
    corva::EmitterHandle emitters[MAX_LISTED_EMITTERS];
    const int count = ListEmitters(uid, emitters);
    for (int i = 0; i < count; ++i)
        m_engine->Pause(emitters[i], 0.0f);
}

void CorvaSoundManager::Resume(int uid) {
    corva::EmitterHandle emitters[MAX_LISTED_EMITTERS];
    const int count = ListEmitters(uid, emitters);
    for (int i = 0; i < count; ++i)
        m_engine->Resume(emitters[i], 0.0f);
}

// The mask selects several groups in one call, unlike GetSoundVolume, which takes a single group.
// The stop is immediate, with no fade.
void CorvaSoundManager::StopSounds(int groupMask) {
    if (m_engine)
        m_engine->StopAllEmitters(static_cast<unsigned>(groupMask), 0.0f);
}

void CorvaSoundManager::StopAllSounds() { StopSounds(ALL_GROUPS); }

void CorvaSoundManager::StopAllButInterface() { StopSounds(ALL_BUT_INTERFACE); }

void CorvaSoundManager::PauseAllSounds(int groupMask) {
    if (m_engine)
        m_engine->PauseAllEmitters(static_cast<unsigned>(groupMask), 0.0f);
}

void CorvaSoundManager::ResumeAllSounds(int groupMask) {
    if (m_engine)
        m_engine->ResumeAllEmitters(static_cast<unsigned>(groupMask), 0.0f);
}

bool CorvaSoundManager::IsSoundPlaying(corva::EmitterHandle& handle) {
    return m_engine && m_engine->IsPlaying(handle);
}

bool CorvaSoundManager::IsSoundAlive(corva::EmitterHandle& handle) {
    return m_engine && m_engine->IsAlive(handle);
}

// One playing emitter is enough; a sound that is not loaded has none and gives false.
bool CorvaSoundManager::IsSoundPlaying(int uid) {
    corva::EmitterHandle emitters[MAX_LISTED_EMITTERS];
    const int count = ListEmitters(uid, emitters);
    for (int i = 0; i < count; ++i)
        if (m_engine->IsPlaying(emitters[i]))
            return true;
    return false;
}

bool CorvaSoundManager::IsSoundPlaying(const char* label) { return IsSoundPlaying(GetSoundUid(label)); }

int CorvaSoundManager::GetSoundUid(const char* label) { return label ? m_pack.GetSoundUid(label) : -1; }

void CorvaSoundManager::SetSoundVolume(int groupMask, float volume) {
    if (m_engine)
        m_engine->SetGroupGain(static_cast<unsigned>(groupMask), volume, 0.0f);
}

// Without an engine the volume reads as 0.
float CorvaSoundManager::GetSoundVolume(int group) { return m_engine ? m_engine->GetGroupGain(group) : 0.0f; }

void CorvaSoundManager::SetMasterVolume(float volume) {
    if (m_engine)
        m_engine->SetMasterGain(volume, 0.0f);
}

float CorvaSoundManager::GetMasterVolume() { return m_engine ? m_engine->GetMasterGain() : 0.0f; }

// Only stored here: sounds started from now on take this pitch, while emitters already playing
// keep theirs.
void CorvaSoundManager::SetPitch(int, float pitch, float) { m_pitch = pitch; }

void CorvaSoundManager::SetListenerPos(const vector3df& position, const vector3df& forward, const vector3df& up,
                                       int referenceDistance, int maxDistance, float rolloff) {
    if (m_engine) {
        m_engine->Set3DListenerPosition(position.X, position.Y, position.Z);
        m_engine->Set3DListenerOrientation(forward.X, forward.Y, forward.Z, up.X, up.Y, up.Z);
    }
    // The distances and rolloff are kept even without an engine. They apply to positioned sounds
    // started later; emitters already playing are not updated.
    m_defaultReferenceDistance = referenceDistance;
    m_defaultMaxDistance = maxDistance;
    m_rolloff = rolloff;
}

// Without an engine the caller's vector is left unchanged, so it should hold a sensible value
// beforehand.
void CorvaSoundManager::GetListenerPos(vector3df& position) {
    if (m_engine)
        m_engine->Get3DListenerPosition(position.X, position.Y, position.Z);
}

// The coordinates go to the engine unconverted. An emitter started as relative takes them in the
// listener's frame, not in world space.
void CorvaSoundManager::SetEmitterPos(corva::EmitterHandle& handle, vector3df position) {
    if (m_engine)
        m_engine->Set3DEmitterPosition(handle, position.X, position.Y, position.Z);
}

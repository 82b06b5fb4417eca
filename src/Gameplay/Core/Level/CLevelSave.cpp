// The level's sections of a saved game. The level section lists, in file
// order, the control state, the objectives, the message log, the player
// controllers, the pending request, the movie bars, the screen fade, the
// script timer with its callbacks, the script-driven sprites and message,
// the scripted cameras, the music and the minimap pings. Of these, this
// build's level keeps the control state, the request, the fade and the
// script timer with its callbacks; the others belong to the presentation
// still to come and are written in their empty form (counts of 0, blocks
// of zeros), and a file whose counts say otherwise is refused rather than
// read into state this level cannot hold.
//
// The scene objects' section holds the level objects whose state a tick
// changes, in the game object's saved form: each trigger area's record,
// the freeze flags, transform and clip clock of freezable objects of live
// entities and of animated level objects, and any object a script
// disabled. Objects are found again by their id among those the level
// file made.
#include "Gameplay/Core/Level/CLevel.h"

#include "Gameplay/Core/Components/CGameObject.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <cstring>

namespace {

using quarn::s16;
using quarn::s32;
using quarn::u32;
using quarn::u8;

enum { SPRITE_NAME_BYTES = 255, MESSAGE_TEXT_BYTES = 500, MAX_CALLBACKS = 4096 };
bool Refuse(const char* field) {
    CGameLog::error("saved game refused: the level: %s is damaged or cut short", field);
    return false;
}

void WriteZeros(RTSStream& out, unsigned int bytes) {
    quarn::u8* block = out.Lock(bytes);
    std::memset(block, 0, bytes);
    out.Unlock();
}

void SkipBytes(RTSStream& in, unsigned int bytes) {
    in.Lock(bytes);
    in.Unlock();
}

void WriteInts(RTSStream& out, const s32* values, int count) {
    for (int i = 0; i < count; ++i)
        out << values[i];
}

void SkipInts(RTSStream& in, int count) {
    s32 ignored = 0;
    for (int i = 0; i < count; ++i)
        in >> ignored;
}

// A list this level does not keep: only its empty form is accepted.
bool ReadEmptyCount(RTSStream& in, const char* field) {
    u32 count = 0;
    in >> count;
    if (in.HasError() || count != 0)
        return Refuse(field);
    return true;
}

} // namespace

int CLevel::GetLevelIdFromFilename(const std::string& levelFile) const {
    return m_services ? m_services->GetLevelIdFromFilename(levelFile) : -1;
}

void CLevel::AddToSavedGames(const std::string& fileName) {
    if (m_services)
        m_services->AddToSavedGames(fileName, m_levelId);
}

void CLevel::SaveSection(RTSStream& out, int section) const {
    switch (section) {
    case SAVE_SECTION_LEVEL:
        SaveLevelState(out);
        return;
    case SAVE_SECTION_OBJECTS:
        SaveObjects(out);
        return;
    case SAVE_SECTION_REMEMBERED:
        WriteFrozenObjects(out);
        return;
    case SAVE_SECTION_SCRIPT:
        if (m_services && !m_services->SaveScriptState(out))
            out.SetError();
        return;
    case SAVE_SECTION_CAMERA:
        m_services->SaveCamera(out);
        return;
    default:
        return;
    }
}

bool CLevel::LoadSection(RTSStream& in, int section) {
    switch (section) {
    case SAVE_SECTION_LEVEL:
        return LoadLevelState(in);
    case SAVE_SECTION_OBJECTS:
        return LoadObjects(in);
    case SAVE_SECTION_REMEMBERED:
        return ReadFrozenObjects(in);
    case SAVE_SECTION_SCRIPT:
        return !m_services || m_services->LoadScriptState(in);
    case SAVE_SECTION_CAMERA:
        return m_services->LoadCamera(in);
    default:
        return true;
    }
}

void CLevel::SaveLevelState(RTSStream& out) const {
    out << s32(0) << u8(m_controlsDisabled) << s32(m_interfaceMask) << s32(m_reservedMessageId);
    out << u32(0);  // objectives
    out << u32(0);  // message log
    m_services->SaveControllers(out);
    out << s32(m_pendingRequest);
    out << s32(0) << s32(0) << s32(0) << u8(0);  // movie bars
    out << s32(m_screenFadeRemaining) << s32(m_screenFadeLength) << s32(m_screenFadeKind);
    out << s32(m_scriptTimerStart) << s32(m_scriptTimerDuration) << s32(m_scriptTimerX) << s32(m_scriptTimerY)
        << u8(m_scriptTimerVisible);
    out << u32(m_timerCallbacks.size());
    for (const SCRIPT_TIMER_CALLBACK& callback : m_timerCallbacks)
        out << s32(callback.time) << callback.name;
    WriteZeros(out, SPRITE_NAME_BYTES);  // script frame sprite
    WriteZeros(out, SPRITE_NAME_BYTES);  // script animation sprite
    out << u8(0) << u8(0);               // presentation flags
    const s32 zeros[6] = {0, 0, 0, 0, 0, 0};
    out << s32(0);           // paint-frame time
    WriteInts(out, zeros, 4);  // script frame
    WriteInts(out, zeros, 6);  // script animation
    out << s32(-1);
    WriteInts(out, zeros, 4);  // script animation text
    WriteZeros(out, MESSAGE_TEXT_BYTES);
    out << s32(-1) << u8(0);
    WriteInts(out, zeros, 6);
    out << 0.f << 0.f;           // message
    m_services->SaveScriptedCameras(out);
    out << s32(0) << s32(0) << s32(0) << u8(0);  // music
    out << u32(0);               // minimap pings
}

bool CLevel::LoadLevelState(RTSStream& in) {
    s32 controller = 0, interfaceMask = 0, reservedMessage = 0, request = 0;
    u8 controlsDisabled = 0;
    in >> controller >> controlsDisabled >> interfaceMask >> reservedMessage;
    if (in.HasError())
        return Refuse("the control state");
    if (!ReadEmptyCount(in, "the objectives") || !ReadEmptyCount(in, "the message log"))
        return false;
    // Read into the controller at once: nothing after it in this section
    // refers to it, and a refusal further on fails the whole load.
    if (!m_services->LoadControllers(in))
        return false;
    in >> request;
    SkipInts(in, 3);
    u8 barsChanged = 0;
    in >> barsChanged;
    s32 fadeRemaining = 0, fadeLength = 0, fadeKind = 0;
    in >> fadeRemaining >> fadeLength >> fadeKind;
    s32 timerStart = 0, timerDuration = 0, timerX = 0, timerY = 0;
    u8 timerVisible = 0;
    in >> timerStart >> timerDuration >> timerX >> timerY >> timerVisible;
    u32 callbacks = 0;
    in >> callbacks;
    if (in.HasError() || callbacks > MAX_CALLBACKS)
        return Refuse("the script timer");
    TTimerCallbacks restored;
    for (u32 i = 0; i < callbacks && !in.HasError(); ++i) {
        SCRIPT_TIMER_CALLBACK callback;
        s32 time = 0;
        in >> time >> callback.name;
        callback.time = time;
        restored.insert(callback);
    }
    if (in.HasError())
        return Refuse("the timer callbacks");
    SkipBytes(in, SPRITE_NAME_BYTES);
    SkipBytes(in, SPRITE_NAME_BYTES);
    u8 flag = 0;
    in >> flag >> flag;
    SkipInts(in, 1 + 4 + 6 + 5);
    SkipBytes(in, MESSAGE_TEXT_BYTES);
    s32 messageId = 0;
    in >> messageId >> flag;
    SkipInts(in, 6);
    float ignored = 0.f;
    in >> ignored >> ignored;
    if (in.HasError())
        return Refuse("the script presentation");
    if (!m_services->LoadScriptedCameras(in))
        return false;
    SkipInts(in, 3);
    in >> flag;
    if (in.HasError())
        return Refuse("the music");
    if (!ReadEmptyCount(in, "the minimap pings"))
        return false;

    m_controlsDisabled = controlsDisabled != 0;
    m_interfaceMask = interfaceMask;
    m_reservedMessageId = reservedMessage;
    m_pendingRequest = request;
    m_screenFadeRemaining = fadeRemaining;
    m_screenFadeLength = fadeLength;
    m_screenFadeKind = fadeKind;
    m_scriptTimerStart = timerStart;
    m_scriptTimerDuration = timerDuration;
    m_scriptTimerX = timerX;
    m_scriptTimerY = timerY;
    m_scriptTimerVisible = timerVisible != 0;
    m_timerCallbacks.swap(restored);
    return true;
}

void CLevel::SaveObjects(RTSStream& out) const {
    for (const CGameObject* object : m_objects) {
        const unsigned parts = ObjectSaveParts(*object);
        if (parts == 0 && !(object->GetID() > 0 && !object->IsEnabled()))
            continue;
        WriteObjectRecord(out, *object, parts);
    }
    out << s32(-1);
}

bool CLevel::LoadObjects(RTSStream& in) {
    for (;;) {
        s32 id = -1, templateIndex = 0;
        in >> id;
        if (in.HasError()) {
            CGameLog::error("saved game refused: the scene objects: an object's id or the end mark is cut short");
            return false;
        }
        if (id < 0)
            return true;
        u8 enabled = 0;
        in >> templateIndex >> enabled;
        if (in.HasError()) {
            CGameLog::error("saved game refused: the scene objects: object %d: its head is cut short", id);
            return false;
        }
        CGameObject* object = FindObject(id);
        if (!object) {
            CGameLog::error("saved game refused: the scene objects: object %d is not one of the level's", id);
            return false;
        }
        if (enabled > 1) {
            CGameLog::error("saved game refused: the scene objects: object %d: the enabled flag is %d", id,
                            int(enabled));
            return false;
        }
        object->Enable(enabled != 0);
        if (!ReadObjectParts(in, *object, "the scene objects"))
            return false;
    }
}

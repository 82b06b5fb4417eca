#pragma once

#include "quarn/collada/database/databaseRecords.h"
#include "quarn/scene/ITimelineController.h"

namespace quarn {
namespace collada {

// The timeline of every Collada animator. Each update advances the position
// by the elapsed clock time times the scale, keeps it inside the range
// (wrapping when looping, stopping at the end otherwise) and publishes it as
// whole milliseconds. The first update after construction, a jump or a clip
// change only takes the clock as its reference.
//
// The clock is kept in integer milliseconds and the position in double
// milliseconds, so steps stay exact however long the program runs. Only the
// published time goes through single-precision seconds and is truncated
// there (a jump to 251 ms reads 250, a wrap to 0.9 s reads 899), as stored
// content and callers expect of it.
class CTimelineController : public scene::ITimelineController {
public:
    // Called when the position passes the end of the range.
    typedef void (*EndCallback)(CTimelineController* controller, void* userData);

    CTimelineController();

    // The database's clips (a record array of the image); setClip selects
    // among them. An empty array means no library.
    void setClipLibrary(const SRecordArray& clips) { m_clips = clips; }
    bool hasClipLibrary() const { return m_clips.data != 0; }
    void setEndCallback(EndCallback callback, void* userData) {
        m_endCallback = callback;
        m_callbackUserData = userData;
    }

    void update(s32 clockMs) override;
    void jumpTo(s32 timeMs) override;
    void setClip(s32 index) override;
    s32 setClip(const c8* name) override;
    s32 getClipIndex(const c8* name) const override;
    s32 getClipCount() const override;
    s32 getClipStart(s32 index) const override { return clip(index).start(); }
    s32 getClipEnd(s32 index) const override { return clip(index).end(); }
    s32 getClipLength(s32 index) const override { return getClipEnd(index) - getClipStart(index); }
    s32 getCurrentClipStart() const override { return getClipStart(m_currentClip); }
    s32 getCurrentClipEnd() const override { return getClipEnd(m_currentClip); }
    s32 getCurrentClipLength() const override { return getClipLength(m_currentClip); }
    s32 getCurrentClipIndex() const override { return m_currentClip; }
    const c8* getClipName(s32 index) const override { return clip(index).name(); }
    void setLoop(bool loop) override { m_loop = loop; }
    bool getLoop() const override { return m_loop; }
    void setScale(f32 scale) override { m_scale = scale; }
    f32 getScale() const override { return m_scale; }
    // Ignored (but for the jump) while a clip library is set.
    void setRange(s32 start, s32 end, bool jump) override;
    s32 getRangeStart() const override { return m_rangeStart; }
    s32 getRangeEnd() const override { return m_rangeEnd; }
    // The position in seconds; the end callback may move it.
    f32 getPosition() const { return f32(m_positionMs / 1000.0); }
    void setPosition(f32 seconds) { m_positionMs = f64(seconds) * 1000.0; }

private:
    db::SAnimationClipRecord clip(s32 index) const;
    void callEnd();
    void publish();

    EndCallback m_endCallback = 0;
    void* m_callbackUserData = 0;
    s32 m_rangeStart = 0;
    s32 m_rangeEnd = 0;
    bool m_loop = true;
    s32 m_lastClock = 0;
    f64 m_positionMs = 0.0;
    f32 m_scale = 1.0f;
    SRecordArray m_clips;
    s32 m_currentClip = 0;
    bool m_endReached = false;
    bool m_started = false;
};

} // namespace collada
} // namespace quarn

#include "Gamestates/Level/CSceneAnimationPlayer.h"

#include "quarn/collada/CAnimationSet.h"
#include "quarn/collada/CSceneNodeAnimatorSet.h"
#include "quarn/collada/animation/CTimelineController.h"
#include "quarn/collada/animation/IEventsManager.h"
#include "quarn/scene/ISceneNode.h"

// A timeline that the engine clock never moves: it stands at the instant
// last pinned, in the clip that holds it (its key data is that clip's).
// An instant inside the clip in force (every frame but a clip's change) is
// checked against the range that setClip copied from the clip's record, so
// the frame reads nothing of the database's image.
class CPinnedTimeline final : public quarn::collada::CTimelineController {
public:
    void update(quarn::s32) override {}
    void pin(int ms) {
        if ((ms < getRangeStart() || ms > getRangeEnd()) && getClipCount() > 0) {
            const int current = getCurrentClipIndex();
            if (ms < getClipStart(current) || ms > getClipEnd(current)) {
                for (int clip = 0; clip < getClipCount(); ++clip) {
                    if (ms >= getClipStart(clip) && ms <= getClipEnd(clip)) {
                        setClip(clip);
                        break;
                    }
                }
            }
        }
        // Exactly the instant: a jump would go through seconds.
        m_time = ms;
    }
};

boost::intrusive_ptr<quarn::collada::CAnimationSet>
CSceneAnimationPlayer::CompileSet(const quarn::collada::CColladaDatabase& file) {
    if (!file.isValid())
        return nullptr;
    boost::intrusive_ptr<quarn::collada::CAnimationSet> set(new quarn::collada::CAnimationSet(), false);
    if (set->addAnimationLibrary(file) < 0)
        return nullptr;
    set->compile();
    return set;
}

CSceneAnimationPlayer* CSceneAnimationPlayer::Create(const quarn::collada::CColladaDatabase& file,
                                                     const boost::intrusive_ptr<quarn::collada::CAnimationSet>& set,
                                                     quarn::scene::ISceneNode* scene, IAnimationEventSink* sink) {
    if (!file.isValid() || !set || !scene)
        return nullptr;
    const quarn::collada::SRecordArray library = file.getAnimationClipLibrary();
    if (library.count == 0)
        return nullptr;
    std::unique_ptr<CSceneAnimationPlayer> player(new CSceneAnimationPlayer());
    player->m_file = file;
    for (quarn::u32 i = 0; i < library.count; ++i) {
        const quarn::collada::db::SAnimationClipRecord clip = file.getAnimationClip(i);
        player->m_clips.push_back(SClip{clip.name() ? clip.name() : "", clip.start(), clip.end()});
    }
    player->m_animator = new quarn::collada::CSceneNodeAnimatorSet(set);
    player->m_animator->drop();
    player->m_timeline = new CPinnedTimeline();
    player->m_animator->setTimelineCtrl(player->m_timeline);
    player->m_timeline->drop();
    player->m_sink = sink;
    player->m_animator->setEventsCallback(&CSceneAnimationPlayer::onEvent, player.get());
    // Again, for the clip library on the pinned timeline and an events
    // manager that reports to this player.
    player->m_animator->setCurrentAnimation(0);
    // Whatever else animated the scene stops: the component's clock rules.
    scene->removeAnimators();
    scene->grab();
    player->m_scene = scene;
    // Bound, not attached: the scene's update never plays it on its own.
    player->m_animator->onBind(scene);
    return player.release();
}

CSceneAnimationPlayer::~CSceneAnimationPlayer() {
    if (m_animator && m_scene)
        m_animator->forceUnbindAll();
    m_animator.reset();
    if (m_scene)
        m_scene->drop();
    if (m_released)
        m_released();
}

const IAnimationPlayer::SClip* CSceneAnimationPlayer::GetClip(int clipId) const {
    return clipId >= 0 && clipId < int(m_clips.size()) ? &m_clips[size_t(clipId)] : nullptr;
}

void CSceneAnimationPlayer::SetInstant(int ms) { m_timeline->pin(ms); }

int CSceneAnimationPlayer::GetInstant() const { return m_timeline->getTime(); }

void CSceneAnimationPlayer::ReportEvents(int from, int to, int clipStart, int clipEnd) {
    (void)clipEnd;
    // Spans follow each other (one update's end is the next one's start), so
    // a span takes the events after its start, and the clip's first
    // millisecond only when it starts there: a clip that starts or wraps
    // reports its opening event once.
    if (quarn::collada::IEventsManager* events = m_animator->getEventsManager())
        events->onUpdate(from == clipStart ? from - 1 : from, to);
}

void CSceneAnimationPlayer::Animate() { m_animator->applyAnimationValues(quarn::u32(m_timeline->getTime())); }

void CSceneAnimationPlayer::onEvent(const quarn::collada::STriggeredEvent& event, void* player) {
    CSceneAnimationPlayer* self = static_cast<CSceneAnimationPlayer*>(player);
    if (self->m_sink && event.name)
        self->m_sink->HandleEvents(event.name);
}

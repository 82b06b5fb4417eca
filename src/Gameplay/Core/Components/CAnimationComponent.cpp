/*
 * Binds one clip player to the owner's scene node and drives it from the clock kept in the
 * controller. Load settles which record applies and has BuildAnimators obtain the player from the
 * host, Init then starts the default clip, and each Update moves the clock, sets the instant and
 * reports events before the pose is evaluated. The component passes itself to the player as its
 * event sink, and HandleEvents turns an event's text into an effect on the owner. The other
 * methods rely on m_controllerCount being non-zero only when m_player exists.
 */
#include "Gameplay/Core/Components/CAnimationComponent.h"

// The clock is the component's: each update adds |speed| x dt whole
// milliseconds to the clip time, wraps a looping clip and holds one that
// does not at its last millisecond, then pins the engine's timeline to
// that one instant. So the pose shown is always the instant the component
// chose, however the frames fall, and the events reported are exactly the
// span of file time the update covered (two spans when a clip wrapped).

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "Quarn/Io/CMemoryStream.h"

#include <cmath>
#include <cstring>
#include <strings.h>

// Zero turns the frame skipping in Update off. Otherwise the visible components share and advance
// this one counter.
uint8_t CAnimationComponent::s_cnt = 0;

namespace {

const char EFFECT_PREFIX[] = "effect:";
const char NODE_PREFIX[] = "node:";

// Case is ignored, so "Effect:" matches as well as "effect:".
bool startsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// The text up to the next "." (or the end), at most limit characters.
std::string untilDot(const char* text, size_t limit) {
    const char* dot = std::strchr(text, '.');
    size_t length = dot ? size_t(dot - text) : std::strlen(text);
    return std::string(text, length < limit ? length : limit);
}

} // namespace

CAnimationComponent::CAnimationComponent(CGameObject* owner, const CComponentTemplate* record)
    : IAnimationComponent(owner, record) {
    for (SAnimationController& controller : m_controllers)
        controller.speed = 0.f;
}

CAnimationComponent::~CAnimationComponent() {}

bool CAnimationComponent::Load(CMemoryStream* stream) {
    if (stream) {
        std::unique_ptr<CComponentTemplate> record = CComponentTemplate::Generate(ECT_ANIMATED, *stream);
        if (!record || stream->HasError()) {
            CGameLog::error("Animation record runs past the end of its stream");
            return false;
        }
        m_private = std::move(record);
    }
    // A record read from the stream wins over the shared one. With neither, nothing is built and
    // Load still succeeds.
    const CComponentTemplate* record =
        m_private ? m_private.get() : dynamic_cast<const CComponentTemplate*>(m_record);
    if (record)
        BuildAnimators(*record);
    return true;
}

void CAnimationComponent::BuildAnimators(const CComponentTemplate& record) {
    using namespace ComponentField;
    IGameObjectHost* host = CGameObject::GetHost();
    // Without a node or host there is no player, yet the defaults below are still read.
    if (m_owner && m_owner->GetSceneNode() && host) {
        m_node = m_owner->GetSceneNode();
        const std::string& file = record.GetString(ANIMATED_FILE);
        if (file.empty()) {
            // No animation: the defaults stay unset too.
            m_controllerCount = 0;
            return;
        }
        m_player.reset(host->CreateAnimationPlayer(file, m_node, this));
        if (!m_player)
            CGameLog::warning("Animation file \"%s\" gives no clips; the object is not animated", file.c_str());
        m_controllerCount = m_player ? 1 : 0;
    }
    m_defaultName = record.GetString(ANIMATED_NAME);
    m_noDefaultAnimation = m_defaultName.empty();
    m_defaultSpeed = record.GetFloat(ANIMATED_SPEED);
    m_defaultLoop = record.GetBool(ANIMATED_LOOP);
}

void CAnimationComponent::Init() {
    if (m_controllerCount > 0 && m_controllers[0].clipId != -1)
        return;
    if (m_noDefaultAnimation)
        return;
    // An unknown name gives -1, which PlayAnimation ignores.
    PlayAnimation(GetAnimationIdFromName(m_defaultName.c_str()));
    // Must follow PlayAnimation, which resets the speed to 1 when the clip changes and would
    // overwrite the default.
    if (m_controllerCount > 0) {
        m_controllers[0].speed = m_defaultSpeed;
        m_controllers[0].loop = m_defaultLoop;
    }
}

void CAnimationComponent::Update(int dt) {
    if (m_controllerCount == 0)
        return;
    // The clock runs before the visibility test, so a hidden object keeps its time and still
    // reports its events.
    UpdateAnimationController(0, dt);
    if (!m_node || !m_node->IsVisible())
        return;
    IGameObjectHost* host = CGameObject::GetHost();
    // With s_cnt at 1 and two objects whose parity is 0, the first reaches 2 and 1, which differ
    // in the low bit, and is skipped; the second reaches 3 and 1 and is animated.
    if (host && host->IsOpenGL11() && s_cnt != 0) {
        ++s_cnt;
        ++m_frameParity;
        // Neighbouring objects alternate frames.
        if ((s_cnt ^ m_frameParity) & 1)
            return;
    }
    m_player->Animate();
}

// The time is an offset into the clip, counted back from its end when the speed is negative. The
// pose follows at the next update, which also wraps or holds a time past the end.
void CAnimationComponent::SetCurrentAnimationTime(int ms) {
    if (m_controllerCount > 0)
        m_controllers[0].time = ms;
}

void CAnimationComponent::PlayAnimation(int clipId) {
    if (m_controllerCount == 0 || clipId == -1)
        return;
    // Compared here because PlayAnimationOnController overwrites clipId. Restarting the same clip
    // leaves its effects running.
    if (clipId != m_controllers[0].clipId && m_owner)
        m_owner->StopLinkedEffects();
    PlayAnimationOnController(0, clipId);
}

void CAnimationComponent::PlayAnimationOnController(int index, int clipId) {
    if (index < 0 || index >= m_controllerCount || GetClipCount() == 0)
        return;
    SAnimationController& controller = m_controllers[index];
    // A restart of the same clip keeps its speed. The loop flag is left as it was in both cases.
    if (clipId != controller.clipId) {
        if (clipId < 0 || clipId >= GetClipCount())
            clipId = 0;
        const IAnimationPlayer::SClip& clip = *m_player->GetClip(clipId);
        controller.clipStart = clip.start;
        controller.clipEnd = clip.end;
        controller.clipLength = clip.end - clip.start;
        controller.clipId = clipId;
        controller.speed = 1.f;
    }
    controller.time = 0;
    controller.ended = false;
}

// Names are compared exactly, case included, and the first of several equal names wins.
int CAnimationComponent::GetAnimationIdFromName(const char* name) const {
    if (m_controllerCount == 0 || !name)
        return -1;
    for (int id = 0; id < GetClipCount(); ++id) {
        const IAnimationPlayer::SClip* clip = m_player->GetClip(id);
        if (clip && clip->name && std::strcmp(clip->name, name) == 0)
            return id;
    }
    return -1;
}

const char* CAnimationComponent::GetAnimationNameFromID(int clipId) const {
    const IAnimationPlayer::SClip* clip = (m_controllerCount > 0 && clipId != -1) ? m_player->GetClip(clipId) : nullptr;
    return clip ? clip->name : nullptr;
}

int CAnimationComponent::GetAnimationTimeFromID(int clipId) const {
    const IAnimationPlayer::SClip* clip = (m_controllerCount > 0 && clipId != -1) ? m_player->GetClip(clipId) : nullptr;
    return clip ? clip->end - clip->start : 0;
}

int CAnimationComponent::GetClipCount() const { return m_player ? m_player->GetClipCount() : 0; }

int CAnimationComponent::UpdateAnimationController(int index, int dt) {
    if (index < 0 || index >= m_controllerCount)
        return 1;
    SAnimationController& c = m_controllers[index];
    if (c.clipId == -1)
        return 1;
    const bool forwards = c.speed >= 0.f;
    // Time counts up in both directions. For a clip from 1000 to 1800 at time 200, the instant is
    // 1200 forwards and 1600 backwards.
    const int previous = forwards ? c.clipStart + c.time : c.clipEnd - c.time;
    const bool wasEnded = c.ended;

    // The fraction is dropped at each update: speed 1.5 over 33 ms adds 49.
    c.time += int(std::fabs(c.speed) * float(dt));
    c.ended = c.time >= c.clipLength;
    // With length 800, time 790 plus 33 is 823: a looping clip goes on at 23, another holds at
    // 799. The length test keeps the remainder from dividing by zero.
    if (c.ended) {
        if (c.loop)
            c.time = c.clipLength > 0 ? c.time % c.clipLength : -1;
        else
            c.time = c.clipLength - 1;
    }
    const int now = forwards ? c.clipStart + c.time : c.clipEnd - c.time;
    m_player->SetInstant(now);

    if (forwards) {
        if (previous <= now) {
            m_player->ReportEvents(previous, now, c.clipStart, c.clipEnd);
        } else {
            // Wrapped forwards: from 1790 to 1023 in a clip from 1000 to 1800, the spans are 1790
            // to 1800 and 1000 to 1023.
            m_player->ReportEvents(previous, c.clipEnd, c.clipStart, c.clipEnd);
            m_player->ReportEvents(c.clipStart, now, c.clipStart, c.clipEnd);
        }
    } else if (previous >= now) {
        m_player->ReportEvents(now, previous, c.clipStart, c.clipEnd);
    } else {
        // Wrapped backwards: from 1010 to 1777, the spans are 1000 to 1010 and 1777 to 1800.
        m_player->ReportEvents(c.clipStart, previous, c.clipStart, c.clipEnd);
        m_player->ReportEvents(now, c.clipEnd, c.clipStart, c.clipEnd);
    }
    return (c.ended && !wasEnded && !c.loop) ? 0 : 1;
}

void CAnimationComponent::HandleEvents(const char* text) {
    if (!text || !startsWith(text, EFFECT_PREFIX))
        return;
    // sizeof counts the terminating zero, hence the minus one.
    const char* effectStart = text + sizeof(EFFECT_PREFIX) - 1;
    const std::string effect = untilDot(effectStart, MAX_EFFECT_NAME);
    std::string nodeName;
    // "effect:smoke.node:hand" gives effect "smoke" and node "hand". Only text right after the
    // first dot can name the node; otherwise the effect starts with an empty node name.
    const char* dot = std::strchr(effectStart, '.');
    if (dot && startsWith(dot + 1, NODE_PREFIX))
        nodeName = untilDot(dot + 1 + sizeof(NODE_PREFIX) - 1, MAX_EFFECT_NAME);
    IGameObjectHost* host = CGameObject::GetHost();
    if (host && m_owner)
        host->StartEffect(m_owner, effect, nodeName);
}

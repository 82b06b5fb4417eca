#pragma once

#include "Gameplay/Core/Components/IAnimationPlayer.h"

#include "quarn/collada/CAnimationSet.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CSceneNodeAnimatorSet.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn {
namespace collada {
struct STriggeredEvent;
} // namespace collada
namespace scene {
class ISceneNode;
}
} // namespace quarn

class CPinnedTimeline;

// One animation file playing on a game object's scene: the file's clip
// library, an animator set over the file's compiled animation set (shared by
// every object playing the file) bound to the scene, and the file's events
// track. The animation component keeps the clock: the timeline shows
// exactly the instant it was given (never advanced by the engine clock),
// and the pose is applied only when the component asks. The player grabs
// the scene it is bound to. Main thread.
class CSceneAnimationPlayer : public IAnimationPlayer {
public:
    // Null when the file cannot be read or has no clip, or set is null.
    static CSceneAnimationPlayer* Create(const quarn::collada::CColladaDatabase& file,
                                         const boost::intrusive_ptr<quarn::collada::CAnimationSet>& set,
                                         quarn::scene::ISceneNode* scene, IAnimationEventSink* sink);
    ~CSceneAnimationPlayer() override;

    int GetClipCount() const override { return int(m_clips.size()); }
    const SClip* GetClip(int clipId) const override;
    void SetInstant(int ms) override;
    void ReportEvents(int from, int to, int clipStart, int clipEnd) override;
    void Animate() override;

    int GetInstant() const;
    // Called once the player has let go of its animator (and so of its set).
    void SetOnRelease(std::function<void()> released) { m_released = std::move(released); }
    // The compiled animation set of a file (its animations, no template);
    // null when it has none.
    static boost::intrusive_ptr<quarn::collada::CAnimationSet> CompileSet(const quarn::collada::CColladaDatabase& file);

private:
    CSceneAnimationPlayer() {}
    static void onEvent(const quarn::collada::STriggeredEvent& event, void* player);

    quarn::collada::CColladaDatabase m_file;
    std::vector<SClip> m_clips;
    boost::intrusive_ptr<quarn::collada::CSceneNodeAnimatorSet> m_animator;
    CPinnedTimeline* m_timeline = nullptr;
    quarn::scene::ISceneNode* m_scene = nullptr;
    IAnimationEventSink* m_sink = nullptr;
    std::function<void()> m_released;
};

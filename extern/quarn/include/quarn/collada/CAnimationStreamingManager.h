#pragma once

namespace quarn {
namespace collada {

// The process-wide keeper of animation key data that is streamed in on
// demand. The device owns the one instance (not counted: it deletes it
// directly); constructing one registers it, destroying the registered one
// clears the registration. It holds no blocks yet: nothing streams key
// data so far.
class CAnimationStreamingManager {
public:
    CAnimationStreamingManager();
    ~CAnimationStreamingManager();
    CAnimationStreamingManager(const CAnimationStreamingManager&) = delete;
    CAnimationStreamingManager& operator=(const CAnimationStreamingManager&) = delete;

    // The registered manager; null when none lives.
    static CAnimationStreamingManager* getInstance() { return s_instance; }

private:
    static CAnimationStreamingManager* s_instance;
};

} // namespace collada
} // namespace quarn

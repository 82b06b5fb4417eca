#pragma once

class PostEffects;

// The level's full-screen post effect over time: a kind started (the flash,
// kind 0, switches the chain to its flash effect on its first update and
// off again after FLASH_SECONDS) and stopped, run once a frame. Everything
// goes through the post-effect chain, when one is attached; the level's
// frame attaches none, so without a chain every call does nothing. Main
// thread.
class CLevelPostEffect {
public:
    enum { NONE = -1, FLASH = 0 };
    enum { FLASH_SECONDS = 8 };

    // The chain the kinds drive (not owned); null detaches it.
    void Attach(PostEffects* chain) { m_chain = chain; }
    PostEffects* GetChain() const { return m_chain; }

    // The kind from its start (nothing without a chain).
    void Start(int kind);
    // No kind, the chain's effect off (nothing without a chain).
    void Stop();
    // A frame of ms: the kind's step at the time since it started, then the
    // clock advances. Nothing while no kind runs.
    void Update(int ms);

    int GetKind() const { return m_kind; }
    int GetElapsedMs() const { return m_elapsedMs; }

private:
    // The flash at its time, in seconds.
    void updateFlash(float seconds);

    PostEffects* m_chain = nullptr;
    int m_kind = NONE;
    int m_elapsedMs = 0;
};

#pragma once

class CGameObject;
class CMemoryStream;
class IComponentBase;
class IStateSink;

// A run-time component of a game object, made from one component record.
// The owner calls Load once after creation, Init when the object is
// initialised, ReInit and ResetComponent when it is re-initialised or
// reset, and Update (elapsed ms) from its own update while the component is
// enabled. The defaults do nothing. A component reporting type 6 is an
// IAnimationComponent and one reporting 23 an IEffectComponent; the owner
// finds them by type.
class IComponent {
public:
    explicit IComponent(CGameObject* owner = nullptr, const IComponentBase* record = nullptr)
        : m_owner(owner), m_record(record) {}
    virtual ~IComponent() {}
    IComponent(const IComponent&) = delete;
    IComponent& operator=(const IComponent&) = delete;

    // A null stream works from the shared record; a level stream is read
    // into a private copy. False (logged) when the stream runs out.
    virtual bool Load(CMemoryStream* stream) {
        (void)stream;
        return true;
    }
    virtual void Init() {}
    virtual void ReInit() {}
    virtual void ResetComponent() {}
    virtual void Update(int dt) = 0;
    virtual void OnEvent(int event, const void* data) {
        (void)event;
        (void)data;
    }
    // The E_COMPONENT_TYPE of the record it was made from; -1 for none.
    virtual int GetType() const { return -1; }
    virtual void Enable(bool enabled) { m_enabled = enabled; }
    // What the component keeps for later ticks, for the match's state hash
    // and dump (a trigger's state); the level gives the owner, type and
    // enabled flag. None by default.
    virtual void VisitState(IStateSink& sink) const { (void)sink; }

    bool IsEnabled() const { return m_enabled; }
    CGameObject* GetOwner() const { return m_owner; }
    void SetOwner(CGameObject* owner) { m_owner = owner; }
    const IComponentBase* GetRecord() const { return m_record; }

protected:
    CGameObject* m_owner;
    const IComponentBase* m_record;
    bool m_initialised = false;
    bool m_enabled = true;
};

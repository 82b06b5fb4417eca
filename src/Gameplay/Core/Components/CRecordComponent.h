#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/IComponent.h"

#include <memory>

// A run-time component whose whole job is to carry its record for whoever
// reads it: the visibility record, which the level consumes while it places
// the object, and the run-script record, which nothing consults. It works
// from the record it was made with, or from a private copy read from a level
// stream (owned, freed with the component); it never frees the record it was
// made with.
class CRecordComponent : public IComponent {
public:
    CRecordComponent(int type, CGameObject* owner, const CComponentTemplate* record)
        : IComponent(owner, record), m_type(type), m_made(record) {}

    // With a stream, reads a private copy of the record of this type; false
    // (logged) when the stream runs out, the component then keeping the
    // record it was made with.
    bool Load(CMemoryStream* stream) override;
    void Update(int dt) override { (void)dt; }
    int GetType() const override { return m_type; }

    // The record in use; null when the component was made without one.
    const CComponentTemplate* GetTemplate() const { return m_private ? m_private.get() : m_made; }

private:
    int m_type;
    const CComponentTemplate* m_made;
    std::unique_ptr<CComponentTemplate> m_private;
};

#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"

#include <memory>
#include <vector>

// What a game object is built from, headless: the object-library entry it
// comes from and the record of each of its components, in ascending
// component type. A shared record is the library's (the object must not
// outlive the library); a per-instance one is the object's own copy, read
// from the level file. The scene side builds its node and run-time
// components from this.
class CLevelObject {
public:
    struct SComponent {
        int type = 0;
        bool shared = true;
        // The record in use: the library's, or the owned copy below.
        const CComponentTemplate* record = nullptr;
        std::unique_ptr<CComponentTemplate> owned;
    };

    explicit CLevelObject(int libraryId) : m_libraryId(libraryId), m_recordType(libraryId) {}

    int GetLibraryId() const { return m_libraryId; }
    // The level record type the object was made for (its library id unless
    // the object came from the library alone).
    int GetRecordType() const { return m_recordType; }
    void SetRecordType(int type) { m_recordType = type; }

    // The record of the first component of the type, null when none.
    const CComponentTemplate* GetComponent(int type) const;
    const std::vector<SComponent>& GetComponents() const { return m_components; }
    // Hands the components over (a game object is built from them); the
    // object is left without any.
    std::vector<SComponent> TakeComponents() {
        std::vector<SComponent> taken;
        taken.swap(m_components);
        return taken;
    }
    // Components must arrive in ascending type.
    void AddComponent(SComponent component) { m_components.push_back(std::move(component)); }
    // Takes the component of the type out (the visibility record is used
    // once while the level loads); false when there is none.
    bool RemoveComponent(int type);
    // Makes base the object's own base record, in place of the one it has
    // or first when it has none.
    void SetBase(std::unique_ptr<CComponentTemplate> base);

    // The object id of the base record; 0 without one.
    int GetObjectId() const;

private:
    int m_libraryId;
    int m_recordType;
    std::vector<SComponent> m_components;
};

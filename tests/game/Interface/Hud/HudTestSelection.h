#pragma once

#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Seams/ISelectionManager.h"

// A selection the test sets: the live list of the HUD's selected units.
class CTestSelection : public ISelectionManager {
public:
    void SetCurrentSelection(EntityList* list) override { m_list = list; }
    EntityList* GetCurrentSelection() const override { return m_list; }
    EntityList* m_list = nullptr;
};

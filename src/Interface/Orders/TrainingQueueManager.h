#pragma once

#include "Gameplay/Core/Entities/EntityList.h"
#include "Gameplay/Core/Entities/ManagedPtr.h"

#include "quarn/core/quarnTypes.h"

#include <functional>
#include <memory>
#include <vector>

class CButtonSpr;
class CSprite;
class CSpriteInstance;
class Entity;
class Game;

// The production jobs queued in the selected buildings, as the chooser
// panels show them: equal jobs at the same queue position share one slot
// with a count, in queue-position order and, within a position, in the
// order they first appear in the selection. A press on a slot cancels the
// jobs it stands for through the commander. Main thread.
class TrainingQueueManager {
public:
    enum { SLOT_COUNT = 5 };
    // Frames of the interface sheet: the slot buttons, their pressed look,
    // and the empty slot's back and face.
    enum { FRAME_SLOT = 68, FRAME_SLOT_PRESSED = 325, FRAME_EMPTY_BACK = 58, FRAME_EMPTY_FACE = 63 };
    static constexpr quarn::u32 COUNT_FONT = 0x4000000;
    typedef std::function<void(quarn::u32 font, const char* text, int x, int y, quarn::u32 flags)> TDrawText;
    // Cancels go out as the local player's input under this flag word.
    enum : unsigned int { CANCEL_FLAGS = 0x1000000u };

    struct SJob {
        ManagedPtr<Entity> building;
        int jobId = 0;
    };
    struct SSlot {
        int frame = -1;
        int count = 0;
        int itemId = 0;
        int position = 0;
        bool unitIcon = false;
        int kind = 0;
        std::vector<SJob> jobs;
    };

    // jobType: 1 research, 2 unit training, 3 both.
    explicit TrainingQueueManager(int jobType);
    ~TrainingQueueManager();
    TrainingQueueManager(const TrainingQueueManager&) = delete;
    TrainingQueueManager& operator=(const TrainingQueueManager&) = delete;

    // The slot buttons on the interface sheet and the icons of the local
    // race (not owned); without a sheet there are no buttons.
    void SetSheets(CSprite* interfaceSheet, CSprite* unitIcons);
    void SetTextDrawer(TDrawText draw) { m_drawText = std::move(draw); }
    void DisableButtons();
    void ResetTouch();
    // Enabled slots: the button, the icon, the progress of a job at
    // position 0 and a count above 1; empty ones their two frames. The low
    // byte of alpha is the panel's.
    void Draw(int alpha);
    CButtonSpr* GetSlotButton(int slot) const;

    // A new type resets the slots; the same one changes nothing.
    void ChangeQueueType(int jobType);
    int GetQueueType() const { return m_jobType; }
    void Reset();
    // The slot's button was pressed: the next Update cancels its jobs.
    void PressSlot(int slot);
    // Drops the selection's dead entities, sends the cancels of the pressed
    // slots, and rebuilds the slots when the selection or a queue changed.
    void Update(Game& game, EntityList* selection);

    const std::vector<SSlot>& Slots() const { return m_slots; }
    // Slots with a button: the first five.
    int EnabledSlots() const { return m_enabled; }

    // The icon of a job: frame 2 of the unit icons for a research, the
    // produced unit's small icon for a unit, -1 otherwise.
    static int GetJobFrame(const Game& game, int kind, int itemId, bool* unitIcon);

private:
    struct SEntityInfo {
        ManagedPtr<Entity> entity;
        int jobs = 0;
    };
    int jobCount(const Game& game, Entity* entity) const;
    bool changed(const Game& game, const EntityList& selection) const;
    void rebuild(Game& game, const EntityList& selection);
    void sendCancel(Game& game, const SSlot& slot);

    int m_jobType;
    EntityList m_cached;
    std::vector<SEntityInfo> m_infos;
    std::vector<SSlot> m_slots;
    int m_enabled = 0;
    std::vector<int> m_pressed;
    CSprite* m_sheet = nullptr;
    CSprite* m_icons = nullptr;
    std::unique_ptr<CSpriteInstance> m_instance;
    std::unique_ptr<CButtonSpr> m_buttons[SLOT_COUNT];
    TDrawText m_drawText;
};

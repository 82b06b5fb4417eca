/*
 * Supplies a match with the objects it asks its host for when nothing is shown or played by hand.
 * The cursor, command panel and replay are stubs that do nothing, while the selection remembers
 * the last list it was given. The commander and the collision-free move are the real gameplay
 * classes. Each Create call returns a new object and the host keeps no pointer to it.
 */
#include "CHeadlessMatchHost.h"

#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Commands/Commander.h"
#include "Gameplay/Core/Game.h"
#include "Gameplay/Core/ICommandButtonsManager.h"
#include "Gameplay/Core/IRTSCursor.h"
#include "Gameplay/Core/IRTSReplay.h"
#include "Gameplay/Core/ISelectionManager.h"

namespace {

// Nobody points at the screen: the cursor has no mode to reset or reload.
class CAbsentCursor : public IRTSCursor {
public:
    void Reset() override {}
    void Reload() override {}
    void ReenterMode() override {}
};

class CAbsentCommandButtons : public ICommandButtonsManager {
public:
    void Refresh(bool) override {}
};

// Holds the list the match selects (the main player's group) and nothing more.
class CHeadlessSelection : public ISelectionManager {
public:
    void SetCurrentSelection(EntityList* list) override { m_current = list; }
    EntityList* GetCurrentSelection() const override { return m_current; }

private:
    // Borrowed: the list is neither copied nor deleted here, and is null until the first
    // selection.
    EntityList* m_current = nullptr;
};

// Nothing is recorded or played back.
class CAbsentReplay : public IRTSReplay {
public:
    bool IsPlayingBack() const override { return false; }
    int GetGameMode() const override { return 0; }
    void Save(const Command&) override {}
};

} // namespace

CHeadlessMatchHost::CHeadlessMatchHost(std::vector<unsigned char> stringTable) : m_stringTable(std::move(stringTable)) {}

const void* CHeadlessMatchHost::GetStringTableData(unsigned int& size) const {
    size = (unsigned int)m_stringTable.size();
    // An empty table gives size 0 and null; otherwise the pointer is into the host's own vector
    // and must not outlive the host.
    return m_stringTable.empty() ? nullptr : m_stringTable.data();
}

// Dereferences the global match, which must therefore exist before this is called.
ICommander* CHeadlessMatchHost::CreateCommander() { return new Commander(*Game::s_game, nullptr); }
IRTSCursor* CHeadlessMatchHost::CreateCursor() { return new CAbsentCursor(); }
ICommandButtonsManager* CHeadlessMatchHost::CreateCommandButtons() { return new CAbsentCommandButtons(); }
ISelectionManager* CHeadlessMatchHost::CreateSelectionManager() { return new CHeadlessSelection(); }
IRTSReplay* CHeadlessMatchHost::CreateReplay() { return new CAbsentReplay(); }

Action* CHeadlessMatchHost::CreateNoCollisionMove(const ManagedPtr<Entity>&, PathPoint* path) {
    return new ActionNoCollisionMove(path);
}

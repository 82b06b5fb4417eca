#pragma once

#include "Gameplay/Core/IMatchHost.h"

#include <vector>

// The level side of a match that runs with no level object, screen or
// player at the device: the match's own commander (no multiplayer session)
// and orders, a cursor, command panel and replay that are absent, and a
// selection that stays empty. The string table is the one given.
class CHeadlessMatchHost : public IMatchHost {
public:
    explicit CHeadlessMatchHost(std::vector<unsigned char> stringTable);

    int NextMatchSerial() override { return ++m_matchSerial; }
    const SLoadingParameters& GetLoadingParameters() const override { return m_loading; }
    bool IsMenuLevel() const override { return false; }
    bool IsCampaignLevel() const override { return false; }
    bool IsSkirmishMap() const override { return true; }
    bool IsMultiplayerGame() const override { return false; }
    SMultiplayerSlot GetMultiplayerSlot(int) const override { return SMultiplayerSlot(); }
    int GetLocalMultiplayerPlayerId() const override { return 0; }
    const void* GetStringTableData(unsigned int& size) const override;

    ICommander* CreateCommander() override;
    IRTSCursor* CreateCursor() override;
    ICommandButtonsManager* CreateCommandButtons() override;
    ISelectionManager* CreateSelectionManager() override;
    IRTSReplay* CreateReplay() override;
    void ClearCommandMap() override {}
    void UnloadSprite(const char*) override {}

    // Headless, every entity is shown: there is no player whose fog hides it.
    bool IsDebugFogEnabled() const override { return true; }
    bool IsEntityObjectFrozen(int) const override { return false; }
    Action* CreateNoCollisionMove(const ManagedPtr<Entity>& unit, PathPoint* path) override;
    // No death order is built yet: a killed entity goes without one.
    Action* CreateDeathOrder(const ManagedPtr<Entity>&) override { return nullptr; }

private:
    std::vector<unsigned char> m_stringTable;
    SLoadingParameters m_loading;
    int m_matchSerial = 0;
};

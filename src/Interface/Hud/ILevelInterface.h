#pragma once

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace quarn

// The level's heads-up interface object: the resources and selection
// panels, switched by the interface mask's bits 2 and 13, drawn each frame
// with the cinematic alpha. The touch controls belong to the level's
// interface control. Main thread.
class ILevelInterface {
public:
    ILevelInterface() {}
    virtual ~ILevelInterface() {}

    // frameMs: the application's frame time; runningGame: the state on top
    // of the stack is the running match.
    virtual void Update(float frameMs, bool runningGame) = 0;
    virtual void Draw(int alpha) = 0;
    virtual void EnableControls(bool enable) = 0;
    virtual void EnableCustomizeMode(bool on) = 0;
    virtual void ResetCustomization() = 0;
    // The customisation blocks of "interface.dat"; true when written/read.
    virtual bool SaveCustomization(quarn::io::IWriteFile* file) = 0;
    virtual bool LoadCustomization(quarn::io::IReadFile* file) = 0;

    void SetEnabled(bool on) { m_enabled = on; }
    bool IsEnabled() const { return m_enabled; }
    // seconds
    void StartTimer(int seconds) { m_timer = float(seconds); }
    float GetTimer() const { return m_timer; }

    void SetResourcesPanelShown(bool on) { m_resourcesPanel = on; }
    void SetSelectionPanelShown(bool on) { m_selectionPanel = on; }
    bool IsResourcesPanelShown() const { return m_resourcesPanel; }
    bool IsSelectionPanelShown() const { return m_selectionPanel; }

protected:
    // In seconds; -1 after construction.
    float m_timer = -1.f;
    bool m_enabled = false;
    bool m_resourcesPanel = false;
    bool m_selectionPanel = false;
};

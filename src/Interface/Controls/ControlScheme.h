#pragma once

#include "Interface/Controls/BaseFullScreenControl.h"

#include <memory>

class EventManager;

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace quarn

// How touches on the open battlefield are read in a level: scheme 1 scrolls
// with one finger and draws the selection rectangle with two, scheme 2 the
// other way round. A scheme owns its gesture layer and no buttons. One
// switch shared by every scheme says whether the gesture layer may be on
// at all: scripts and scheme changes turn it. Main thread.
class CBaseControlScheme {
public:
    virtual ~CBaseControlScheme() {}
    virtual void Draw(int) {}
    virtual void Update() {}
    virtual void SetEnabled(bool) {}
    virtual void EnableCustomizeMode(bool) = 0;
    virtual void ResetCustomization() = 0;
    // The schemes keep nothing in the interface layout file.
    virtual bool SaveCustomization(quarn::io::IWriteFile*) = 0;
    virtual bool LoadCustomization(quarn::io::IReadFile*) = 0;
    virtual BaseFullScreenControl* GetFullScreenControl() { return nullptr; }

    // Stores the switch, then enables this scheme: its layer is on exactly
    // when the switch is.
    void EnableFullScreenControl(bool on) {
        s_fullScreenControlEnabled = on;
        SetEnabled(true);
    }
    static bool IsFullScreenControlEnabled() { return s_fullScreenControlEnabled; }

protected:
    static bool s_fullScreenControlEnabled;
};

// A scheme with its gesture layer (FullScreenControl1 or 2).
template <class TLayer>
class CGestureControlScheme : public CBaseControlScheme {
public:
    explicit CGestureControlScheme(EventManager* bus = nullptr) : m_layer(new TLayer(bus)) {}
    void Draw(int alpha) override {
        if (m_layer->IsEnabled())
            m_layer->Draw(alpha);
    }
    // Run enabled or not: a disabled layer holds no touches.
    void Update() override { m_layer->Update(); }
    void SetEnabled(bool on) override { m_layer->SetEnabled(on && s_fullScreenControlEnabled); }
    void EnableCustomizeMode(bool) override {}
    void ResetCustomization() override {}
    bool SaveCustomization(quarn::io::IWriteFile*) override { return true; }
    bool LoadCustomization(quarn::io::IReadFile*) override { return true; }
    BaseFullScreenControl* GetFullScreenControl() override { return m_layer.get(); }

private:
    std::unique_ptr<TLayer> m_layer;
};
typedef CGestureControlScheme<FullScreenControl1> ControlScheme1;
typedef CGestureControlScheme<FullScreenControl2> ControlScheme2;

// The level's two schemes and the current one, chosen by the player's
// control-scheme setting (1 or 2).
class CControlSchemes {
public:
    // setting: the player's control-scheme index (null: kept here); both
    // schemes are made disabled, then the setting's is made current.
    explicit CControlSchemes(int* setting, EventManager* bus = nullptr);
    // 1 and 2 select those schemes, keeping the gesture switch as it was;
    // any other index is stored as 0 and keeps the current scheme. The bus's
    // queued events are dropped.
    void SetControlSchemeByIndex(int index);
    // After the layout is loaded: the current scheme's layer on.
    void Start() { m_current->EnableFullScreenControl(true); }
    void Update() { m_current->Update(); }
    void Draw(int alpha) { m_current->Draw(alpha); }
    // The interface's controls on or off.
    void EnableControls(bool on) { m_current->SetEnabled(on); }
    // A script's control switch: the controls and the gesture layer.
    void SetControl(bool on) {
        EnableControls(on);
        m_current->EnableFullScreenControl(on);
    }
    CBaseControlScheme* GetCurrent() const { return m_current; }
    CBaseControlScheme& Scheme(int index) {
        if (index == 2)
            return *m_scheme2;
        return *m_scheme1;
    }
    int GetSetting() const { return m_setting ? *m_setting : m_ownSetting; }

private:
    int* m_setting;
    int m_ownSetting = 1;
    EventManager* m_bus;
    std::unique_ptr<ControlScheme1> m_scheme1;
    std::unique_ptr<ControlScheme2> m_scheme2;
    CBaseControlScheme* m_current = nullptr;
};

#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include "Application/Input/CTouchSubscription.h"
#include "Application/Input/IEventRecv.h"

#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include <string>


// The title screen over the live menu level: its picture fades in over
// half a second, the prompt blinks once a second, and a lifted finger
// opens the main menu above it (the splash stays below).
class GS_Splash : public GS_BaseMenu, public IEventRecv {
public:
    enum { KIND = 20, FADE_MS = 500, PROMPT_TEXT = 1026 };
    static constexpr quarn::u32 PROMPT_FONT = 0x01000001;

    GS_Splash() : GS_BaseMenu(false) {}
    ~GS_Splash() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // The picture's alpha after elapsed ms.
    static int AlphaAt(int elapsedMs);
    // Whether the prompt shows after elapsed ms.
    static bool PromptShownAt(int elapsedMs) { return elapsedMs % 1000 > 500; }
    // The splash sheet's name for a screen and language.
    static std::string SheetName(int width, int height, int language);

    int GetElapsed() const { return m_elapsed; }
    bool IsTouched() const { return m_touched; }

private:
    bool m_touched = false;
    int m_elapsed = 0;
    boost::intrusive_ptr<quarn::video::ITexture> m_loadingTexture;
    CSpriteInstance* m_koreanOverlay = nullptr;
    std::string m_sheetName;
    CTouchSubscription m_touches;
};

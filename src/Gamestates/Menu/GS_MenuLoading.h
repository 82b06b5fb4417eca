#pragma once

#include "Application/gxGameState.h"

#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


class CFrameButton;
class CLevel;
class CSprite;

// Loads the menu background level one step per frame behind a progress
// bar, then the front-end sheets, and hands over to the splash screen (at
// start-up) or straight to the main menu (back from a match).
class GS_MenuLoading : public gxGameState {
public:
    enum { KIND = 21, BAR_FRAME = 64, SEGMENT_FRAME = 65, LAST_SEGMENT_FRAME = 66, HINT_FRAME = 215 };

    explicit GS_MenuLoading(bool toMainMenu);
    ~GS_MenuLoading() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    float GetProgress() const { return m_progress; }
    float GetProgressTotal() const { return m_progressTotal; }
    bool IsDone() const { return m_stepsDone; }
    int GetLevelId() const { return m_levelId; }
    // Once the main menu is up, the connection-lost screen of the reason
    // goes over it (a session that ended before its match).
    void ShowConnectionLostAfter(int reason) { m_connectionLostReason = reason; }
    // Segments of the progress bar drawn for a progress.
    static int SegmentCount(float progress, float total, int barWidth, int segmentWidth);

private:
    void startLoading();
    void finish();

    CLevel* m_level = nullptr;
    std::string m_levelFile;
    int m_levelId = 0;
    bool m_toMainMenu;
    float m_progressTotal = 0.f;
    float m_progress = 0.f;
    float m_progressStep = 10.f;
    bool m_stepsDone = false;
    boost::intrusive_ptr<quarn::video::ITexture> m_loadingTexture;
    int m_loadingHint = 0;
    CSprite* m_menuSprite = nullptr;
    gxGameState* m_nextState = nullptr;
    int m_connectionLostReason = -1;
    CFrameButton* m_hintButton = nullptr;

    std::vector<uint8_t> m_levelBytes;
    std::vector<uint8_t> m_database;
};

// True only while a menu load rebuilds the multiplayer menus at its end.
extern bool m_bIsClearOnLoadingEnd;

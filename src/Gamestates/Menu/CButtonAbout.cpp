/*
 * Scrolls a column of text blocks through a clipped band. Update moves m_scroll by elapsed time;
 * Draw turns it into the first block's y through FirstBlockY, walks the ids down from there and
 * stores the total height, which the next Draw needs to tell when the text has left the top. Draw
 * also sets m_finished, which Update reads, so the stop at the end depends on both running. The
 * first Draw visits each shown block in full, since no heights are known yet.
 */
#include "Gamestates/Menu/CButtonAbout.h"

#include "Gamestates/Menu/MenuText.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"

#include <cstring>
#include <string>

namespace {

const quarn::u32 CREDITS_BODY_FONT = 0x04000000, CREDITS_HEADING_FONT = 0x0CFFEA00;
const int CREDITS_VERSION[3] = {1, 0, 3};

CSprite* creditsKoreanSheet() {
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites ? sprites->GetSprite(CButtonAbout::KOREAN_SHEET) : nullptr;
}

// The pen's y after a DrawString, or y itself when nothing was drawn.
int creditsPenY(quarn::s32 pen, int y) { return pen == -1 ? y : int(pen >> 16); }

bool creditsInJapanese() { return Application::GetInstance()->GetLanguage() == CSpriteManager::LANGUAGE_JAPANESE; }

} // namespace

CButtonAbout::CButtonAbout(int x, int y, int wrapWidth, int firstText, int endText, bool stopAtEnd, int clipX,
                           int clipWidth)
    : CButton(x, y, 0, -1),
      m_wrapWidth(wrapWidth),
      m_firstText(firstText),
      m_endText(endText),
      m_stopAtEnd(stopAtEnd),
      m_clipX(clipX),
      m_clipWidth(clipWidth) {
    if (Application::GetInstance()->GetLanguage() == CSpriteManager::LANGUAGE_KOREAN)
        if (CSpriteManager* sprites = CSpriteManager::Singleton)
            sprites->LoadSprite(KOREAN_SHEET, "korean_objects.tga", false);
}

void CButtonAbout::Update() {
    CButton::Update();
    // m_finished is set as the scroll wraps to 0, so a list that stops rests at its starting
    // place, below the band.
    if (m_stopAtEnd && m_finished)
        return;
    // Negative because the text rises: with a screen height of 600, speed 0.1 and a 20 ms frame,
    // the step is -1.2 pixels.
    m_scroll += float(SCR_H) * m_speed * -0.001f * float(Application::GetInstance()->GetFrameTime());
}

int CButtonAbout::FirstBlockY(float& scroll, int textHeight, bool& finished) {
    const int start = 5 * SCR_H / 6;
    int y0 = int(scroll) + start;
    // With a screen height of 600 the start is 500; for a text 1000 high, a scroll of -1501 gives
    // -1001 and wraps.
    if (y0 < -textHeight) {
        scroll = 0.f;
        finished = true;
        return start;
    }
    // Keeps a downward drag from pulling the text below its start.
    if (scroll >= 0.f) {
        scroll = 0.f;
        return start;
    }
    return y0;
}

std::string CButtonAbout::BlockText(int id) {
    std::string text = menu::Text(id);
    if (id == VERSION_TEXT)
        text += " " + std::to_string(CREDITS_VERSION[0]) + "." + std::to_string(CREDITS_VERSION[1]) + "." + std::to_string(CREDITS_VERSION[2]);
    return text + "\n\n";
}

bool CButtonAbout::shown(int id) const {
    if (creditsInJapanese() && (id == JAPANESE_SKIP_FIRST || id == JAPANESE_SKIP_LAST))
        return false;
    return *menu::Text(id) != '\0';
}

void CButtonAbout::Draw(int) {
    const int H = SCR_H, top = H / 6, bottom = top + H - H / 3;
    CSprite::SetClip(m_clipX, top, m_clipWidth, H - H / 3);
    const int y0 = FirstBlockY(m_scroll, m_textHeight, m_finished);
    int y = y0;
    CFont* body = menu::Font(CREDITS_BODY_FONT);
    // Blocks are numbered as they are shown, so the skipped ids leave no gap.
    size_t block = 0;
    for (int id = m_firstText; id < m_endText; ++id) {
        if (!shown(id))
            continue;
        const bool known = block < m_blockHeights.size();
        // A block of unknown height is laid out even outside the band, because the blocks after it
        // need its height. For a band from 100 to 500, a known block at 40 that is 60 high ends at
        // 100 and is skipped.
        if (known && (y >= bottom || y + m_blockHeights[block] <= top)) {
            y += m_blockHeights[block++];
            continue;
        }
        const int start = y;
        if (body) {
            const std::string text = BlockText(id);
            std::vector<char> wrapped(text.size() * 2 + 1);
            body->SplitText(text.c_str(), wrapped.data(), m_wrapWidth - 20, ' ');
            const int cx = (m_clipWidth - m_clipX) / 2;
            // BlockText ends in line breaks, so a text of one line still splits here, into a
            // heading and an almost empty body.
            const char* rest = std::strchr(wrapped.data(), '\n');
            if (rest) {
                const std::string heading(wrapped.data(), size_t(rest - wrapped.data() + 1));
                CFont* headingFont = menu::Font(id == PICTURE_TEXT ? CREDITS_BODY_FONT : CREDITS_HEADING_FONT);
                if (headingFont)
                    y = creditsPenY(headingFont->DrawString(heading.c_str(), cx, y, 1, 255), y);
                body = menu::Font(CREDITS_BODY_FONT);
                y = creditsPenY(body->DrawString(rest + 1, cx, y, 1, 255), y);
            } else {
                y = creditsPenY(body->DrawString(wrapped.data(), cx, y, 1, 255), y);
            }
        }
        if (id == PICTURE_TEXT)
            if (CSprite* picture = creditsKoreanSheet()) {
                const int w = picture->GetFrameWidth(2);
                picture->PaintFrame(2, (SCR_W - w) / 2, y, 0, 0, 0, 255);
                y += picture->GetFrameHeight(2) + (body ? body->GetLineHeight() : 0);
            }
        // Measured after the picture, so its height counts too. Heights are appended in block
        // order and kept, so a change in which ids are shown would misalign them.
        if (!known && block == m_blockHeights.size())
            m_blockHeights.push_back(y - start);
        ++block;
    }
    // Taking y0 away makes the height independent of the scroll.
    m_textHeight = m_firstText < m_endText ? y - y0 : 0;
    CSprite::ResetClip();
}

#pragma once

// A small font for the text node tests: it keeps every line it is asked to
// draw (what the text nodes hand a font) and answers a chosen kind and a
// sprite bank of the textures it is given.

#include "quarn/core/IGUIFont.h"
#include "quarn/core/IGUISpriteBank.h"
#include "quarn/video/driver/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quarn {
namespace scene {
namespace test {

class CTestFont : public gui::IGUIFont, public gui::IGUISpriteBank {
public:
    struct SLine {
        std::wstring text;
        core::rect<s32> position;
        video::SColor color;
        bool centerHorizontally;
        bool centerVertically;
        bool clipped;
    };

    explicit CTestFont(s32 kind = BitmapFont, std::vector<boost::intrusive_ptr<video::ITexture> > textures = {})
        : m_kind(kind), m_textures(std::move(textures)) {}

    void draw(const wchar_t* text, const core::rect<s32>& position, video::SColor color, bool centerHorizontally,
              bool centerVertically, const core::rect<s32>* clip) override {
        lines.push_back({text, position, color, centerHorizontally, centerVertically, clip != 0});
        if (onDraw)
            onDraw();
    }
    s32 getType() const override { return m_kind; }
    gui::IGUISpriteBank* getSpriteBank() const override { return const_cast<CTestFont*>(this); }
    u32 getTextureCount() const override { return (u32)m_textures.size(); }
    video::ITexture* getTexture(u32 index) const override {
        return index < m_textures.size() ? m_textures[index].get() : 0;
    }

    std::vector<SLine> lines;
    // Runs inside each draw, to see what the frame had done by then.
    std::function<void()> onDraw;

private:
    s32 m_kind;
    std::vector<boost::intrusive_ptr<video::ITexture> > m_textures;
};

} // namespace test
} // namespace scene
} // namespace quarn

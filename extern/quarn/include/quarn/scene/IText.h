#pragma once

#include "quarn/core/SColor.h"

namespace quarn {
namespace scene {

// A line of wide-character text in one colour. Shared by the text nodes.
class IText {
public:
    virtual ~IText() {}

    // The text is copied.
    virtual void setText(const wchar_t* text) = 0;
    virtual void setTextColor(video::SColor color) = 0;
};

} // namespace scene
} // namespace quarn

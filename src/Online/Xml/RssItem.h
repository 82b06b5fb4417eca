#pragma once

#include "Online/Xml/XmlNode.h"

#include <string>

namespace slim {

// One entry of a promotion or advertisement feed: each field is the text
// of the child element of the same name.
struct item {
    std::string id, title, description, link, attachment_id, fileType, fileSize, width, height, times, button_left,
        button_right;

    // Sets every field whose element is present; the others keep their value.
    void read(const XmlNode& node);
};

} // namespace slim

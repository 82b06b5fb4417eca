#pragma once

#include "Online/Xml/RssItem.h"

#include <string>
#include <vector>

namespace slim {

struct channel {
    std::string title, link, description;
    std::vector<item> items;

    // title, link and description when present, then one new item per
    // "item" child, in order.
    void read(const XmlNode& node);
};

} // namespace slim

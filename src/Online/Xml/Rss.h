#pragma once

#include "Online/Xml/RssChannel.h"

#include <vector>

namespace slim {

struct rss {
    std::vector<channel> channels;

    // One new channel per "channel" child, after those read before.
    void read(const XmlNode& node);
};

} // namespace slim

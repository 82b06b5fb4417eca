/*
 * Collects the channels directly below a node, each filled in place by its own read.
 */
#include "Online/Xml/Rss.h"

namespace slim {

void rss::read(const XmlNode& node) {
    XmlNode::NodeIterator at = 0;
    for (XmlNode* child = node.findFirstChild("channel", at); child; child = node.findNextChild("channel", at)) {
        channels.emplace_back();
        channels.back().read(*child);
    }
}

} // namespace slim

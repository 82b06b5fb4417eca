/*
 * Fills a channel from its element's direct children; a second read appends items but overwrites
 * only the texts whose elements are present.
 */
#include "Online/Xml/RssChannel.h"

namespace slim {

void channel::read(const XmlNode& node) {
    node.copyChildValue("title", title);
    node.copyChildValue("link", link);
    node.copyChildValue("description", description);
    XmlNode::NodeIterator at = 0;
    for (XmlNode* child = node.findFirstChild("item", at); child; child = node.findNextChild("item", at)) {
        items.emplace_back();
        items.back().read(*child);
    }
}

} // namespace slim

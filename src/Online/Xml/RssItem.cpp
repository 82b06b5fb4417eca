/*
 * Copies an item's fields as plain text, sizes and times included, with no number parsing. An
 * empty element still overwrites its field with an empty string, unlike a missing one.
 */
#include "Online/Xml/RssItem.h"

namespace slim {

void item::read(const XmlNode& node) {
    node.copyChildValue("id", id);
    node.copyChildValue("title", title);
    node.copyChildValue("description", description);
    node.copyChildValue("link", link);
    node.copyChildValue("attachment_id", attachment_id);
    node.copyChildValue("fileType", fileType);
    node.copyChildValue("fileSize", fileSize);
    node.copyChildValue("width", width);
    node.copyChildValue("height", height);
    node.copyChildValue("times", times);
    node.copyChildValue("button_left", button_left);
    node.copyChildValue("button_right", button_right);
}

} // namespace slim

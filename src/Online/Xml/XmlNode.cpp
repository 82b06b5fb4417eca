/*
 * Searches and grows a node's child and attribute lists. Lookups are linear, in insertion order,
 * and a null name matches nothing. Returned pointers are borrowed: they survive later additions,
 * since the vectors hold unique_ptrs, but not clearChild or clearAttribute.
 */
#include "Online/Xml/XmlNode.h"

namespace slim {

XmlNode* XmlNode::findChild(const char* name) const {
    NodeIterator iterator = 0;
    return findFirstChild(name, iterator);
}

XmlNode* XmlNode::findFirstChild(const char* name, NodeIterator& iterator) const {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (name && m_children[i]->getName() == name) {
            iterator = i;
            return m_children[i].get();
        }
    iterator = m_children.size();
    return nullptr;
}

XmlNode* XmlNode::findNextChild(const char* name, NodeIterator& iterator) const {
    // Resumes one past the last match: with matches at 0 and 2, an iterator of 0 gives 2 next.
    for (size_t i = iterator + 1; i < m_children.size(); ++i)
        if (name && m_children[i]->getName() == name) {
            iterator = i;
            return m_children[i].get();
        }
    iterator = m_children.size();
    return nullptr;
}

XmlAttribute* XmlNode::findAttribute(const char* name) const {
    for (const auto& attribute : m_attributes)
        if (name && attribute->getName() == name)
            return attribute.get();
    return nullptr;
}

void XmlNode::copyChildValue(const char* name, std::string& field) const {
    // The type check matters because a comment keeps its text as its name, so a comment reading
    // just "title" would otherwise match.
    for (const auto& child : m_children)
        if (child->getType() == ELEMENT && name && child->getName() == name) {
            field = child->getValue();
            return;
        }
}

XmlNode* XmlNode::addChild(const char* name, NodeType type) {
    m_children.push_back(std::make_unique<XmlNode>(type, this));
    if (name)
        m_children.back()->setName(name);
    return m_children.back().get();
}

XmlAttribute* XmlNode::addAttribute(const char* name, const char* value) {
    m_attributes.push_back(std::make_unique<XmlAttribute>());
    if (name)
        m_attributes.back()->setName(name);
    if (value)
        m_attributes.back()->setValue(value);
    return m_attributes.back().get();
}

} // namespace slim

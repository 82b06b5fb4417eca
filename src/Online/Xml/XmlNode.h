#pragma once

// One node of a feed's tree: the document, an element or a comment, with
// its attributes and children in document order. A node owns both.

#include "Online/Xml/XmlAttribute.h"
#include "Online/Xml/XmlBase.h"

#include <memory>
#include <string>
#include <vector>

namespace slim {

enum NodeType { DOCUMENT = 0, ELEMENT = 1, COMMENT = 2 };

class XmlNode : public XmlBase {
public:
    // Position of a child in the iteration of findFirstChild/findNextChild.
    using NodeIterator = size_t;

    XmlNode(NodeType type, XmlNode* parent) : m_type(type), m_parent(parent) {}
    virtual ~XmlNode() = default;
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    NodeType getType() const { return m_type; }
    XmlNode* getParent() const { return m_parent; }
    size_t getChildCount() const { return m_children.size(); }
    XmlNode* getChild(size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }
    size_t getAttributeCount() const { return m_attributes.size(); }

    // The first child of that name (exact comparison), or null.
    XmlNode* findChild(const char* name) const;
    // Children of that name one after the other; null at the end.
    XmlNode* findFirstChild(const char* name, NodeIterator& iterator) const;
    XmlNode* findNextChild(const char* name, NodeIterator& iterator) const;
    XmlAttribute* findAttribute(const char* name) const;
    // The value of the first child element of that name into the field;
    // the field keeps its value when there is none.
    void copyChildValue(const char* name, std::string& field) const;

    XmlNode* addChild(const char* name, NodeType type);
    XmlAttribute* addAttribute(const char* name, const char* value);
    void clearChild() { m_children.clear(); }
    void clearAttribute() { m_attributes.clear(); }

private:
    NodeType m_type;
    std::vector<std::unique_ptr<XmlAttribute>> m_attributes;
    XmlNode* m_parent;
    std::vector<std::unique_ptr<XmlNode>> m_children;
};

} // namespace slim

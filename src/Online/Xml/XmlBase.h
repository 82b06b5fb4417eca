#pragma once

#include <string>

namespace slim {

// A name and a value: an element's tag and leaf text, an attribute's name
// and value, a comment's text (in the name).
class XmlBase {
public:
    const std::string& getName() const { return m_name; }
    const std::string& getValue() const { return m_value; }
    void setName(const std::string& name) { m_name = name; }
    void setValue(const std::string& value) { m_value = value; }

protected:
    std::string m_name;
    std::string m_value;
};

} // namespace slim

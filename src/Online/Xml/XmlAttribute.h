/*
 * Gives attributes their own type, adding nothing to the name and value.
 */
#pragma once

#include "Online/Xml/XmlBase.h"

namespace slim {

class XmlAttribute : public XmlBase {};

} // namespace slim

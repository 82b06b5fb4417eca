#pragma once

#include "quarn/core/IReferenceCounted.h"

namespace quarn {
namespace gui {

// The GUI environment a device may hand its scene managers. This engine has
// none (the device's factory gives null); a scene manager only holds one and
// passes it to the managers it creates. It stands in core for the same
// reason as the cursor control: the device is built above the scene graph.
class IGUIEnvironment : public virtual IReferenceCounted {};

} // namespace gui
} // namespace quarn

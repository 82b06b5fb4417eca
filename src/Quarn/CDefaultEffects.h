#pragma once

namespace quarn {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace quarn

// The driver's built-in material renderers (the 2D materials, the font
// material and the other unlit types) come from the effects database
// "DefaultEffects.bdae", which holds one effect per built-in type named as
// the type. Install hands the renderer manager the builder that reads it:
// each built-in type is built on its first request from the effect of its
// name, through the resource file manager, so the file is found in the
// mounted packages first. Main thread only; the driver outlives nothing
// installed here (the builder keeps no state but a "reported" flag).
class CDefaultEffects {
public:
    static const char* const FileName;

    // Null driver or a driver without a renderer manager: nothing happens.
    static void Install(quarn::video::IVideoDriver* driver);
};

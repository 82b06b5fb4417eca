#pragma once

#include "quarn/device/CQuarnFactory.h"

// The game's override of the engine's factory: the device builds the game
// scene manager (CHaldenSceneManager) in place of the engine's. Constructing
// it registers it; it must outlive the device's scene creation.
class CCustomQuarnFactory : public quarn::CQuarnFactory {
public:
    // A CHaldenSceneManager without a mesh cache of the caller's (count 1).
    quarn::scene::CSceneManager* createSceneManager(quarn::video::IVideoDriver* driver,
                                                    boost::intrusive_ptr<quarn::io::IFileSystem>& fileSystem,
                                                    quarn::gui::ICursorControl* cursorControl,
                                                    quarn::gui::IGUIEnvironment* guiEnvironment) override;
};

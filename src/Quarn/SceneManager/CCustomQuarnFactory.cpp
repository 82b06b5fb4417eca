/*
 * Builds the game's scene manager from the parts the device passes to its factory.
 */
#include "Quarn/SceneManager/CCustomQuarnFactory.h"

#include "Quarn/SceneManager/CHaldenSceneManager.h"

quarn::scene::CSceneManager* CCustomQuarnFactory::createSceneManager(
    quarn::video::IVideoDriver* driver, boost::intrusive_ptr<quarn::io::IFileSystem>& fileSystem,
    quarn::gui::ICursorControl* cursorControl, quarn::gui::IGUIEnvironment* guiEnvironment) {
    // No pointer is kept here, so the new object is the caller's to release.
    return new CHaldenSceneManager(driver, fileSystem, cursorControl, nullptr, guiEnvironment);
}

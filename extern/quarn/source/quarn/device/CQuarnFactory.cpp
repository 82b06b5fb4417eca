/*
 * Creates the file system and scene manager the device asks for, through one registered factory.
 * Constructing a factory registers it, so the one constructed last before the device starts is the
 * one used. When none is registered, getInstance falls back on a default of its own and so never
 * returns null.
 */
#include "quarn/device/CQuarnFactory.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"

namespace quarn {

CQuarnFactory* CQuarnFactory::s_instance = nullptr;

CQuarnFactory::CQuarnFactory() {
    s_instance = this;
}

CQuarnFactory::~CQuarnFactory() {
    // A factory that a later one has replaced must not clear the pointer, or it would unregister
    // its successor.
    if (s_instance == this)
        s_instance = nullptr;
}

boost::intrusive_ptr<io::IFileSystem> CQuarnFactory::createFileSystem() {
    return boost::intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
}

scene::CSceneManager* CQuarnFactory::createSceneManager(video::IVideoDriver* driver,
                                                       boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                       gui::ICursorControl* cursorControl,
                                                       gui::IGUIEnvironment* guiEnvironment) {
    // The caller takes over this reference: the device stores the pointer without a grab and drops
    // it on release.
    return new scene::CSceneManager(driver, fileSystem, cursorControl, 0, guiEnvironment);
}

gui::IGUIEnvironment* CQuarnFactory::createGUIEnvironment(boost::intrusive_ptr<io::IFileSystem>& /*fileSystem*/,
                                                          video::IVideoDriver* /*driver*/,
                                                          IOSOperator* /*osOperator*/) {
    return nullptr;
}

CQuarnFactory* CQuarnFactory::getInstance() {
    if (!s_instance) {
        // Registers itself when first constructed; later it is taken back
        // whenever the registered factory has been destroyed.
        static CQuarnFactory s_default;
        if (!s_instance)
            s_instance = &s_default;
    }
    return s_instance;
}

} // namespace quarn

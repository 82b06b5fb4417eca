#pragma once

#include <boost/intrusive_ptr.hpp>

#include "quarn/io/IFileSystem.h"

namespace quarn {

class IOSOperator;
namespace gui {
class ICursorControl;
class IGUIEnvironment;
}
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}

// The overridable creator of the engine's big services. The application
// derives its own; constructing a factory registers it, the last constructed
// one winning. Not reference counted.
class CQuarnFactory {
public:
    CQuarnFactory();
    // Destroying the registered factory clears the registration: getInstance
    // then hands out the built-in default, never an earlier factory.
    virtual ~CQuarnFactory();

    // A new engine file system, held (count 1).
    virtual boost::intrusive_ptr<io::IFileSystem> createFileSystem();
    // A plain engine scene manager on these (count 1, the caller's), with
    // its own mesh cache.
    virtual scene::CSceneManager* createSceneManager(video::IVideoDriver* driver,
                                                     boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                     gui::ICursorControl* cursorControl,
                                                     gui::IGUIEnvironment* guiEnvironment);
    // Always null: this engine has no GUI environment.
    virtual gui::IGUIEnvironment* createGUIEnvironment(boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                       video::IVideoDriver* driver, IOSOperator* osOperator);

    // The registered factory; a built-in default when none is.
    static CQuarnFactory* getInstance();

private:
    static CQuarnFactory* s_instance;
};

} // namespace quarn

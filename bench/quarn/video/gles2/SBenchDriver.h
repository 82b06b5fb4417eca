#pragma once

#include "COpenGLES2Driver.h"

#include "platform/headless.h"
#include "quarn/io/IFileSystem.h"

#include <boost/intrusive_ptr.hpp>

// The one headless context and started OpenGL ES 2 driver that every
// benchmark of this program shares. The engine starts once per process (a
// nested start is refused) and GL objects belong to the context they were
// made on, so the sources must not each make their own.
struct SBenchDriver {
    enum { SIZE = 256 };

    kvplatform::SHeadlessContext egl;
    boost::intrusive_ptr<quarn::io::IFileSystem> fileSystem;
    // Null when this machine has no GL ES 2 (the benchmarks skip then).
    quarn::video::COpenGLES2Driver* driver = nullptr;

    // The shared driver, started on first use, with its state cache made
    // true again: the benchmark before may have used the context behind it.
    static SBenchDriver& get();

private:
    SBenchDriver();
};

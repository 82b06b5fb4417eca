#pragma once

#include "quarn/collada/database/databaseRecords.h"
#include "quarn/video/shader/EShaderStage.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IShader;
class IVideoDriver;
} // namespace video
namespace collada {

// The GL ES 2 profile block: 116-byte passes naming their shader files and
// binds that name their uniform.
struct SProfileGLES2Traits {
    static constexpr u32 Profile = db::SEffectRecord::EP_GLES2;
    static constexpr u32 PassSize = db::ERS_GLES2_PASS;
    static constexpr u32 StateShift = 0;

    static SRecordArray binds(const SRecord& pass) {
        db::SPassRecord p;
        static_cast<SRecord&>(p) = pass;
        return p.binds();
    }
    static u8 kind(const db::SBindRecord& bind) { return bind.glesKind(); }
    static u8 stage(const db::SBindRecord& bind) { return bind.glesStage(); }
    static u16 findUniform(const video::IShader& shader, const db::SBindRecord& bind, video::E_SHADER_STAGE stage);
    static const char* symbolName(const db::SBindRecord& bind);
    // The program of the pass's two files, opened through the device's file
    // system and shared by the key of both names and definitions texts;
    // null when either file cannot be opened (the pass then draws pink).
    static boost::intrusive_ptr<video::IShader> createShader(video::IVideoDriver* driver, const SRecord& pass);
};

} // namespace collada
} // namespace quarn

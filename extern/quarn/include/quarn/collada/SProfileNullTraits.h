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

// The null driver's profile block: 224-byte passes, binds that name their
// uniform by parameter type, and a null shader per pass.
struct SProfileNullTraits {
    static constexpr u32 Profile = db::SEffectRecord::EP_NULL;
    static constexpr u32 PassSize = db::ERS_NULL_PASS;
    static constexpr u32 StateShift = db::SPassStateRecord::NULL_PASS_SHIFT;

    static SRecordArray binds(const SRecord& pass) { return db::nullPassBinds(pass); }
    static u8 kind(const db::SBindRecord& bind) { return bind.nullKind(); }
    static u8 stage(const db::SBindRecord& bind) { return bind.nullStage(); }
    // The uniform's index in the shader's stage, 0xFFFF for none.
    static u16 findUniform(const video::IShader& shader, const db::SBindRecord& bind, video::E_SHADER_STAGE stage);
    // What a message names the uniform by.
    static const char* symbolName(const db::SBindRecord& bind);
    // Each pass gets a null shader of its own, named by the decimal text of
    // a process-wide count of such passes.
    static boost::intrusive_ptr<video::IShader> createShader(video::IVideoDriver* driver, const SRecord& pass);
};

} // namespace collada
} // namespace quarn

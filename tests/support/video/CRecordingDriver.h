#pragma once

#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/shader/EIndexType.h"
#include "quarn/video/shader/EPrimitiveType.h"

#include <vector>

namespace quarn {
namespace video {

// A null driver that keeps what reaches the implementation: every drawImpl
// with a copy of the vertices and indices it was given (the immediate draws
// lend their data for the call only), material commits, flushes, applied
// viewports and clears. Rendering tests check the driver's decisions
// through it without a graphics API.
class CRecordingDriver : public CNullDriver {
public:
    struct SDraw {
        E_PRIMITIVE_TYPE primitiveType;
        u32 indexType; // E_INDEX_TYPE, 255 for none
        bool indexed;
        u32 indexCount;
        u32 vertexStart;
        u32 vertexEnd;
        u32 streamVertexCount;
        u32 primitiveCount;
        const CMaterial* material;
        u8 technique;
        std::vector<core::vector3df> positions;
        std::vector<SColor> colors;
        std::vector<core::vector2df> texCoords;
        std::vector<u16> indices;
    };

    explicit CRecordingDriver(const SDriverCreationParameters& parameters = SDriverCreationParameters())
        : CNullDriver(parameters) {}

    // Zeroes the frame counters as a drawing implementation does (the null
    // driver leaves them, having nothing to count).
    bool beginScene() override { return IVideoDriver::beginScene(); }
    u32 drawImpl(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                 CDriverBinding** bindingSlot) override;
    void commitCurrentMaterial() override;
    void commitMaterialRenderer() override { ++m_rendererCommits; }
    void flush() override;
    void setViewportImpl(const core::rect<s32>& viewport) override { m_viewports.push_back(viewport); }
    void clearBuffers(s32 flags) override { m_clears.push_back(flags); }

    // Tests play the implementation that probed the hardware.
    using IVideoDriver::setFeature;

    const std::vector<SDraw>& getDraws() const { return m_draws; }
    const std::vector<const CMaterial*>& getCommits() const { return m_commits; }
    u32 getRendererCommits() const { return m_rendererCommits; }
    u32 getFlushes() const { return m_flushes; }
    const std::vector<core::rect<s32> >& getViewports() const { return m_viewports; }
    const std::vector<s32>& getClears() const { return m_clears; }
    void clearRecords();

private:
    std::vector<SDraw> m_draws;
    std::vector<const CMaterial*> m_commits;
    u32 m_rendererCommits = 0;
    u32 m_flushes = 0;
    std::vector<core::rect<s32> > m_viewports;
    std::vector<s32> m_clears;
};

} // namespace video
} // namespace quarn

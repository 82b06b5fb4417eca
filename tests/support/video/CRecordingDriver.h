#pragma once

#include "quarn/core/vector2d.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/shader/EIndexType.h"
#include "quarn/video/shader/EPrimitiveType.h"

#include <string>
#include <vector>

namespace quarn {
namespace video {

// A null driver that keeps what reaches the implementation: every drawImpl
// with a copy of the vertices and indices it was given (the immediate draws
// lend their data for the call only), material commits, flushes, applied
// viewports and clears. Rendering tests check the driver's decisions
// through it without a graphics API.
//
// Beside those it can keep one call log in order, one line per call, so
// that a test can read a frame's sequence (off until logCalls(true): the
// log allocates, which the driver's steady-frame tests must not see):
// "begin2D", "end2D", "rect X1 Y1 X2 Y2 A" (the 2D rectangle and its first
// corner's alpha; copies in get2DRectangles), "draw N" (index into
// getDraws), "line3d", "transform S", "depthTest 0|1", "depthMask 0|1",
// "pushTarget", "popTarget", "clear F", and "tag NAME" for the marks a
// test's own widgets write. While the log is on it also keeps copies of
// each transform set (getTransforms), each 3D line (get3DLines) and, for
// each material commit, the names of the textures its 2D sampler
// parameters bind (getCommitTextures, one entry per commit).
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
    void clearBuffers(s32 flags) override;
    bool beginScene2D() override;
    bool endScene2D() override;
    bool draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source, const SColor* colors,
                         const core::rect<s32>* clip) override;
    void draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color) override;
    void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) override;
    bool getDepthTestEnable() const override { return m_depthTest; }
    void setDepthTestEnable(bool enable) override;
    bool getDepthMask() const override { return m_depthMask; }
    void setDepthMask(bool enable) override;
    void pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target) override;
    boost::intrusive_ptr<IRenderTarget> popRenderTarget() override;

    struct S2DRectangle {
        core::rect<s32> destination;
        core::rect<s32> source;
        SColor colors[4];
        bool hasColors;
    };
    struct STransform {
        E_TRANSFORMATION_STATE state;
        core::matrix4 matrix;
    };
    struct S3DLine {
        core::vector3df start;
        core::vector3df end;
        SColor color;
    };
    void logCalls(bool on) { m_logCalls = on; }
    // A mark of the test's own in the call log.
    void tag(const std::string& name) { logCall("tag " + name); }
    const std::vector<std::string>& getCalls() const { return m_calls; }
    const std::vector<S2DRectangle>& get2DRectangles() const { return m_2DRectangles; }
    const std::vector<STransform>& getTransforms() const { return m_transforms; }
    const std::vector<S3DLine>& get3DLines() const { return m_3DLines; }
    const std::vector<std::vector<std::string> >& getCommitTextures() const { return m_commitTextures; }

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
    void logCall(const std::string& line) {
        if (m_logCalls)
            m_calls.push_back(line);
    }

    bool m_logCalls = false;
    std::vector<std::string> m_calls;
    std::vector<S2DRectangle> m_2DRectangles;
    std::vector<STransform> m_transforms;
    std::vector<S3DLine> m_3DLines;
    std::vector<std::vector<std::string> > m_commitTextures;
    bool m_depthTest = false;
    bool m_depthMask = true;
};

} // namespace video
} // namespace quarn

#pragma once

#include "quarn/core/CFPSCounter.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/aabbox3d.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/position2d.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/rect.h"
#include "quarn/core/triangle3d.h"
#include "quarn/core/vector3d.h"
#include "quarn/video/shader/EBlendEquation.h"
#include "quarn/video/shader/EBlendFactor.h"
#include "quarn/video/buffer/EBufferType.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/driver/EDriverType.h"
#include "quarn/video/shader/EFaceSide.h"
#include "quarn/video/shader/EFaceWinding.h"
#include "quarn/video/driver/EOrientation.h"
#include "quarn/video/image/EPixelFormat.h"
#include "quarn/video/shader/EPolygonMode.h"
#include "quarn/video/driver/EProcessBufferType.h"
#include "quarn/video/shader/EStencilOp.h"
#include "quarn/video/driver/ETransformationState.h"
#include "quarn/video/driver/EVideoDriverFeature.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/IMaterialServices.h"
#include "quarn/video/driver/IRenderBuffer.h"
#include "quarn/video/driver/CRenderTargetStack.h"
#include "quarn/video/driver/batching/CBatcher.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/core/SColor.h"
#include "quarn/video/image/STextureDesc.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
class IDevice;
namespace io {
class IFileSystem;
} // namespace io
namespace scene {
class CMeshBuffer;
} // namespace scene

namespace video {

class CAppendMeshBuffer;
class CDriverBinding;
class IBatchBaker;
class IMultipleRenderTarget;
class CGlobalMaterialParameterManager;
class CImage;
class CLight;
class CMaterial;
class CMaterialRendererManager;
class CPrimitiveStream;
class CTextureManager;
class CVertexAttributeMap;
class CVertexStreams;
class IShader;
class IShaderManager;
class ITexture;
namespace detail {
namespace renderpass {
struct SRenderState;
} // namespace renderpass
} // namespace detail

// What a driver takes from the device that creates it: the window size its
// screen framebuffer starts with, the sizes of the batching append buffers
// and the file system its shader manager reads through.
struct SDriverCreationParameters {
    IDevice* device = 0;
    io::IFileSystem* fileSystem = 0;
    core::dimension2di windowSize = core::dimension2di(1024, 600);
    u32 appendVertexBytes = 32768;
    u32 appendIndexBytes = 4096;
};

// The one drawing interface of the engine. Everything that does not depend
// on the graphics API lives here: the managers, the frame counters, options
// and features, the render-target stack over the screen framebuffer with the
// screen orientation, immediate drawing through driver-owned streams, and
// the dynamic lights. Implementations fill in the pure operations.
//
// Lifecycle: the implementation's constructor builds this part, brings up
// its graphics API, calls init, pushes its screen framebuffer (the bottom of
// the stack for the driver's life) and calls initImplementationDependentData.
// Each frame: beginScene, draws, endScene, swapBuffers. The count is 1 after
// construction. Main thread only.
class IVideoDriver : public IReferenceCounted, public IMaterialServices {
public:
    // The window as a render target. The screen rectangle (size, at offset)
    // may cover only part of the physical framebuffer, which measures
    // (size + margin) in the current orientation's axes.
    class IFramebuffer : public IRenderTarget {
    public:
        IFramebuffer(IVideoDriver* driver, const core::dimension2di& size)
            : IRenderTarget(driver, size), m_offset(0, 0), m_margin(0, 0) {}

        const core::position2di& getScreenOffset() const { return m_offset; }
        const core::dimension2di& getMargin() const { return m_margin; }
        bool hasMargin() const { return m_margin.Width != 0 || m_margin.Height != 0; }
        core::dimension2di getPhysicalSize() const {
            return core::dimension2di(m_size.Width + m_margin.Width, m_size.Height + m_margin.Height);
        }

    protected:
        friend class IVideoDriver;
        core::position2di m_offset;
        core::dimension2di m_margin;
    };

    // What static-batch compilation hands a driver between beginCompile and
    // endCompile; drivers that compile nothing ignore it.
    class ICompileData {
    public:
        virtual ~ICompileData() {}
        virtual void compile() = 0;
    };

    enum E_OPTION {
        // The texture manager forces mipmaps on textures made from images.
        EO_FORCE_MIPMAPS = 0x10,
        // Transparent geometry may write depth.
        EO_ALLOW_ZWRITE_ON_TRANSPARENT = 0x80,
        // Small draws are collected into append buffers; clearing flushes.
        EO_BATCHING = 0x100,
        // With batching, a draw that cannot be batched leaves the batch alone.
        EO_BATCH_KEEP_ON_DIRECT_DRAW = 0x200,
        EO_SHADER_USE_HIGHP = 0x400,
        EO_SHADER_USE_BIAS = 0x800,
        EO_SHADER_FORCE_USE_BIAS = 0x1000,
        // forceCommitTexture draws one point with the texture.
        EO_FORCE_COMMIT_TEXTURE = 0x2000
    };

    enum E_INTERNAL_FLAG {
        // The next clear first clears the whole physical framebuffer.
        EIF_CLEAR_WHOLE_FRAMEBUFFER = 0x1,
        // Set while an implementation's drawImpl runs.
        EIF_DRAW_IN_PROGRESS = 0x2,
        // Set while a render target is bound or unbound; a texture bound
        // then is not force-committed.
        EIF_SWITCHING_RENDER_TARGET = 0x4,
        EIF_OWNS_MATERIAL_RENDERER_MANAGER = 0x10,
        // The texture manager and the global parameter manager.
        EIF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS = 0x20
    };

    // getSceneMode: none before initialisation, then 2D between beginScene2D
    // and endScene2D, 3D otherwise.
    enum E_SCENE_MODE { ESM_NONE = 0, ESM_2D = 1, ESM_3D = 2 };

    static constexpr u16 INVALID_ID = 0xFFFF;
    static constexpr u8 NO_TECHNIQUE = 0xFF;

    // Managers given are shared (not deleted); the texture manager (when the
    // texture library is linked) and the global parameter manager are
    // created when none is given, and with the latter the driver's global
    // parameters are registered by init. The shader manager becomes the
    // driver's. A null light makes the driver its own default light.
    IVideoDriver(const SDriverCreationParameters& parameters, IShaderManager* shaderManager,
                 CMaterialRendererManager* materialRendererManager, CTextureManager* textureManager,
                 CGlobalMaterialParameterManager* globalParameters, const boost::intrusive_ptr<CLight>& defaultLight);
    ~IVideoDriver() override;

    IVideoDriver(const IVideoDriver&) = delete;
    IVideoDriver& operator=(const IVideoDriver&) = delete;

    // Registers DynamicLight0 .. n-1 (consecutive ids, set to the default
    // light), SceneAmbientLight and the four fog blocks FogColor i,
    // FogDensity i, FogStartEnd i (consecutive ids per block).
    void init(u16 maxLightCount, u16 dynamicLightCount, u8 flag);

    // Frame. beginScene zeroes the per-frame counters; endScene registers
    // the frame with the frame counter (implementations flush first).
    virtual bool beginScene();
    virtual bool endScene();
    virtual bool beginScene2D() = 0;
    virtual bool endScene2D() = 0;

    // Immediate drawing with the current material. The caller's arrays are
    // borrowed for the call only.
    virtual void draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color);
    // Two 16-bit indices per line; one colour per vertex.
    virtual void draw3DLines(const core::vector3df* positions, const u16* indices, const SColor* colors,
                             u32 vertexCount, u32 lineCount);
    // The outline.
    virtual void draw3DTriangle(const core::triangle3df& triangle, SColor color);
    // The twelve edges.
    virtual void draw3DBox(const core::aabbox3df& box, SColor color);
    virtual void draw2DLine(const core::position2di& start, const core::position2di& end, SColor color);
    virtual void draw2DLines(const core::position2di* positions, const u16* indices, const SColor* colors,
                             u32 vertexCount, u32 lineCount);
    // Colours: upper-left, lower-left, lower-right, upper-right. False when
    // nothing of a textured rectangle is left after clipping.
    virtual bool draw2DRectangle(const core::rect<s32>& destination, const core::rect<s32>& source,
                                 const SColor* colors, const core::rect<s32>* clip) = 0;
    // Four corner colours: (-1,-1), (-1,+1), (+1,-1), (+1,+1) in clip space.
    // The three transforms are left as they were.
    void drawFullScreenQuad(const SColor* colors);

    // Makes material and its technique current for the following draws;
    // attributeMaps points at one map per pass (may be null). State reaches
    // the implementation only when the material, technique or values
    // changed. With EO_BATCHING the batch material of the material's shader
    // is made current instead and the material is kept (as a snapshot) for
    // baking; an incompatible material first flushes the pending batch.
    void setMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                     const boost::intrusive_ptr<CVertexAttributeMap>* attributeMaps = 0);
    // Draws the primitives of the streams with the current material; an
    // empty primitive stream draws nothing. With EO_BATCHING small draws are
    // appended to the pending batch. meshBuffer, when the caller has one, is
    // the mesh buffer the geometry comes from (static compilation reads it).
    virtual void draw(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                      CDriverBinding** bindingSlot = 0, const scene::CMeshBuffer* meshBuffer = 0);
    // Batching steps. appendBatch bakes a small draw into the pending batch
    // or draws it directly; it always answers true.
    bool appendBatch(const CVertexStreams& streams, const CPrimitiveStream& primitives, CDriverBinding** bindingSlot);
    // Draws and empties the current append buffer and moves to the next of
    // the ring; nothing (and no move) when it is empty. Answers true.
    bool drawPendingBatch();
    // The baker of the shader of material's technique becomes current, with
    // its batch material; null drops both.
    void resetBatchMaterial(const CMaterial* material, u8 technique);
    // Drops the baker, the batch material and the snapshot, and empties the
    // pending batch without drawing it (the renderer manager calls it when
    // it drops every baker; flush first to keep pending draws).
    void releaseBatchingState();

    // Vertex memory for vertices first .. last - 1 of the attributes of mask:
    // scratch memory for one draw (release in reverse order) or the memory of
    // the mesh buffer's binding. The streams are pointed at it.
    virtual E_DRIVER_ALLOCATION_RESULT getProcessBuffer(E_PROCESS_BUFFER_TYPE type, u32 first, u32 last, u32 mask,
                                                        CVertexStreams& streams, CDriverBinding** bindingSlot,
                                                        bool allocate);
    // Gives back what getProcessBuffer handed out; streams null: a binding
    // that goes away.
    virtual void releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type, CVertexStreams* streams, u32 first, u32 mask,
                                      CDriverBinding* binding);
    // A new binding of this driver; the caller owns it.
    virtual CDriverBinding* createBinding();
    // The binding in the slot, made first when the slot is empty.
    CDriverBinding* ensureBinding(CDriverBinding** slot);
    // With EO_FORCE_COMMIT_TEXTURE, draws one point with a material that
    // samples texture, so that it reaches the GPU now.
    void forceCommitTexture(const boost::intrusive_ptr<ITexture>& texture);

    virtual E_DRIVER_TYPE getDriverType() const = 0;
    // The most primitives one draw may hold.
    virtual u32 getMaximalPrimitiveCount() const;
    // True when the graphics context was lost and must be rebuilt.
    virtual bool checkDriverReset();
    virtual E_PIXEL_FORMAT getColorFormat() const = 0;

    virtual void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) = 0;
    // The reference names the driver's own storage of state, at the same
    // address for the driver's life: a batch keeps the world's and reads it
    // at every bake.
    virtual const core::matrix4& getTransform(E_TRANSFORMATION_STATE state) const = 0;
    virtual void restoreShadowState() = 0;

    // Resources. Buffers, render buffers and targets come with a count of 0.
    virtual boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data,
                                                       bool takeOwnership) = 0;
    virtual void setMaxTextureSize(const core::dimension2di& size);
    virtual boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(const core::dimension2di& size,
                                                                   E_PIXEL_FORMAT format) = 0;
    virtual boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                                   u32 flags) = 0;
    // An empty target to attach textures and render buffers to; null where
    // the driver draws nowhere.
    virtual boost::intrusive_ptr<IMultipleRenderTarget> createMultipleRenderTarget();

    // Render targets. The pushed target is bound (the previous top is not
    // unbound). Popping the screen framebuffer returns it and keeps it.
    virtual void pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target);
    virtual boost::intrusive_ptr<IRenderTarget> popRenderTarget();
    // The new window size, in device axes.
    virtual void onResize(const core::dimension2di& size);
    virtual boost::intrusive_ptr<CImage> createScreenShot() = 0;
    virtual bool captureFramebufferImpl(const boost::intrusive_ptr<ITexture>& texture,
                                        const core::position2di& destination, const core::rect<s32>& source, u8 level,
                                        u32 face, bool flag) = 0;

    // Clearing EO_BATCHING flushes the pending batch.
    virtual void setOption(u32 bits, bool on);
    // Between frames: lets the 2D driver of the device free its textures,
    // drops the batch bakers, unused material instances and renderers, then
    // the placeholders and the textures only the texture manager the driver
    // made holds.
    virtual void removeUnused();
    virtual bool swapBuffers(s32 flags) = 0;
    virtual void clearBuffers(s32 flags) = 0;

    // Render state.
    virtual bool getBlendEnable() const = 0;
    virtual void setBlendEnable(bool enable) = 0;
    virtual SColor getBlendColor() const = 0;
    virtual void setBlendColor(SColor color) = 0;
    virtual E_BLEND_EQUATION getBlendEquation() const = 0;
    virtual void setBlendEquation(E_BLEND_EQUATION equation) = 0;
    virtual void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const = 0;
    virtual void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) = 0;
    virtual void getColorMask(bool& red, bool& green, bool& blue, bool& alpha) const = 0;
    virtual void setColorMask(bool red, bool green, bool blue, bool alpha) = 0;
    virtual SColor getClearColor() const = 0;
    virtual void setClearColor(SColor color) = 0;
    virtual bool getCullFaceEnable() const = 0;
    virtual void setCullFaceEnable(bool enable) = 0;
    virtual E_FACE_SIDE getCullFace() const = 0;
    virtual void setCullFace(E_FACE_SIDE side) = 0;
    virtual E_FACE_WINDING getFrontFace() const = 0;
    virtual void setFrontFace(E_FACE_WINDING winding) = 0;
    virtual bool getDepthTestEnable() const = 0;
    virtual void setDepthTestEnable(bool enable) = 0;
    virtual E_COMPARE_FUNC getDepthFunc() const = 0;
    virtual void setDepthFunc(E_COMPARE_FUNC func) = 0;
    virtual bool getDepthMask() const = 0;
    virtual void setDepthMask(bool enable) = 0;
    virtual f32 getClearDepth() const = 0;
    virtual void setClearDepth(f32 depth) = 0;
    virtual void getDepthRange(f32& nearValue, f32& farValue) const = 0;
    virtual void setDepthRange(f32 nearValue, f32 farValue) = 0;
    virtual bool getDitherEnable() const = 0;
    virtual void setDitherEnable(bool enable) = 0;
    virtual f32 getLineWidth() const = 0;
    virtual void setLineWidth(f32 width) = 0;
    virtual f32 getPointSize() const = 0;
    virtual void setPointSize(f32 size) = 0;
    virtual E_POLYGON_MODE getPolygonModeFront() const = 0;
    virtual void setPolygonModeFront(E_POLYGON_MODE mode) = 0;
    virtual E_POLYGON_MODE getPolygonModeBack() const = 0;
    virtual void setPolygonModeBack(E_POLYGON_MODE mode) = 0;
    virtual bool getPolygonOffsetFillEnable() const = 0;
    virtual void setPolygonOffsetFillEnable(bool enable) = 0;
    virtual bool getPolygonOffsetLineEnable() const = 0;
    virtual void setPolygonOffsetLineEnable(bool enable) = 0;
    virtual bool getPolygonOffsetPointEnable() const = 0;
    virtual void setPolygonOffsetPointEnable(bool enable) = 0;
    virtual void getPolygonOffset(f32& factor, f32& units) const = 0;
    virtual void setPolygonOffset(f32 factor, f32 units) = 0;
    virtual bool getSampleAlphaToCoverageEnable() const = 0;
    virtual void setSampleAlphaToCoverageEnable(bool enable) = 0;
    virtual bool getSampleCoverageEnable() const = 0;
    virtual void setSampleCoverageEnable(bool enable) = 0;
    virtual bool getSampleCoverageInvert() const = 0;
    virtual void setSampleCoverageInvert(bool invert) = 0;
    virtual f32 getSampleCoverageValue() const = 0;
    virtual void setSampleCoverageValue(f32 value) = 0;
    virtual bool getScissorEnable() const = 0;
    virtual void setScissorEnable(bool enable) = 0;
    virtual core::rect<s32> getScissor() const = 0;
    virtual void setScissor(const core::rect<s32>& scissor) = 0;
    virtual bool getStencilTestEnable() const = 0;
    virtual void setStencilTestEnable(bool enable) = 0;
    virtual E_COMPARE_FUNC getStencilFunc() const = 0;
    virtual void setStencilFunc(E_COMPARE_FUNC func) = 0;
    virtual u8 getStencilFuncRef(bool* flag = 0) const = 0;
    virtual void setStencilFuncRef(u8 ref) = 0;
    virtual u8 getStencilFuncMask(bool* flag = 0) const = 0;
    virtual void setStencilFuncMask(u8 mask) = 0;
    virtual E_STENCIL_OP getStencilOpFail() const = 0;
    virtual void setStencilOpFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZFail() const = 0;
    virtual void setStencilOpZFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZPass() const = 0;
    virtual void setStencilOpZPass(E_STENCIL_OP op) = 0;
    virtual u8 getStencilMask(bool* flag = 0) const = 0;
    virtual void setStencilMask(u8 mask) = 0;
    virtual u8 getClearStencil() const = 0;
    virtual void setClearStencil(u8 stencil) = 0;
    virtual void getRenderState(detail::renderpass::SRenderState& state) const = 0;
    virtual void setRenderState(const detail::renderpass::SRenderState& state) = 0;

    // Applies the current target's viewport to the graphics API.
    virtual void setViewportImpl(const core::rect<s32>& viewport) = 0;
    virtual u32 getMaxUserClipPlanes() const = 0;

    // Draws whatever batch is pending.
    virtual void flush();

    // Implementation steps of drawing and material commit. drawImpl answers
    // the primitives drawn.
    virtual u32 drawImpl(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                         CDriverBinding** bindingSlot) = 0;
    virtual boost::intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) = 0;
    virtual void commitCurrentMaterial() = 0;
    virtual void commitMaterialRenderer() = 0;

    // The driver keeps plain pointers to its current and last committed
    // material and its current shader; their destructors make it forget them.
    void onMaterialDestroyed(const CMaterial* material) override;
    virtual void onShaderDestroyed(const IShader* shader);

    // IMaterialServices.
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() override { return m_globalParameters; }
    const u8* getTechniqueMap(u16 rendererId, u8 mapIndex) const override;
    // The active technique maps, one byte map per material map index (null:
    // none). They point into the renderer manager's tables, which clear the
    // selection when they are freed.
    void setActiveTechniqueMaps(const u8* const* maps) { m_activeTechniqueMaps = maps; }

    // Features the implementation found; a value past the last is false
    // (logged).
    bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const;
    u32 getOptions() const { return m_options; }
    bool getOption(u32 bits) const { return (m_options & bits) == bits; }

    // Statistics of the last registered frame.
    u32 getTextureBindingCount() const { return m_fpsCounter.getTextureBindings(); }
    u32 getDrawCall2DCount() const { return m_fpsCounter.getDrawCalls2D(); }
    u32 getDrawCallCount() const { return m_fpsCounter.getDrawCalls(); }
    s32 getFPS() const { return m_fpsCounter.getFPS(); }
    // 0: the last frame; 1: the average per second; otherwise the total.
    u32 getPrimitiveCountDrawn(u32 which = 0) const;
    // False (logged) when n is more than one draw may hold.
    bool checkPrimitiveCount(u32 n) const;

    // The texture, after the driver's feature and size checks; null (logged)
    // when it cannot be made.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc);
    // Builds the driver-owned drawing resources; again after clearing.
    void initImplementationDependentData();
    // Drops them (and the global parameters the driver registered); no draw
    // may follow until initImplementationDependentData ran again.
    void clearImplementationDependentData();
    bool hasImplementationDependentData() const { return m_interleavedStreams != 0; }

    // Clips a 2D rectangle and its texture rectangle to clip, moving corner
    // colours (upper-left, lower-left, lower-right, upper-right; may be null)
    // with it. False, changing nothing, when nothing is left.
    static bool clip(core::rect<s32>& destination, core::rect<f32>& texture, const core::rect<s32>& clip,
                     SColor* colors);

    // Screen rectangle and orientation.
    // Restricts the screen to a rectangle of the physical framebuffer.
    void setFramebufferScreen(const core::rect<s32>& screen);
    // The same without viewport follow-up; answers the previous size.
    core::dimension2di setFramebufferScreenInternal(const core::rect<s32>& screen);
    void setOrientation(E_ORIENTATION orientation);
    E_ORIENTATION getOrientation() const { return m_orientation; }
    // Screen coordinates (rotated picture, relative to the screen rectangle)
    // to device coordinates (physical framebuffer) and back.
    void screen2DevicePos(s32& x, s32& y) const;
    void screen2DevicePos(f32& x, f32& y) const;
    void device2ScreenPos(s32& x, s32& y) const;
    void device2ScreenPos(f32& x, f32& y) const;
    void screen2Device(core::rect<s32>& r) const;
    void screen2Device(core::rect<f32>& r) const;
    void device2Screen(core::rect<s32>& r) const;
    void device2Screen(core::rect<f32>& r) const;
    // Rotates a projection for the screen orientation while drawing to the
    // screen.
    void fixUpProjectionMatrixOrientation(core::matrix4& matrix) const;
    // Copies part of the current target into a texture level; false without
    // drawing for a texture, level or face it cannot hold.
    bool captureFramebuffer(const boost::intrusive_ptr<ITexture>& texture, core::position2di destination,
                            core::rect<s32> source, u8 level, u32 face, bool flag);
    void clearRenderBuffers();
    void addRenderBuffer(IRenderBuffer* buffer);
    void removeRenderBuffer(IRenderBuffer* buffer);

    // Dynamic lights; the surplus over the DynamicLight parameters is
    // ignored.
    void addDynamicLight(const boost::intrusive_ptr<CLight>& light);
    // The light in use at index, or a null holder.
    boost::intrusive_ptr<CLight> getDynamicLight(u16 index) const;
    void deleteAllDynamicLights();
    void resetDefaultDynamicLight();
    u16 getDynamicLightCount() const { return m_dynamicLightCount; }
    u16 getDynamicLightParameterCount() const { return m_dynamicLightParameterCount; }
    u16 getMaxLightCount() const { return m_maxLightCount; }
    u16 getFirstDynamicLightId() const { return m_firstDynamicLightId; }
    u16 getSceneAmbientLightId() const { return m_sceneAmbientLightId; }
    // The FogColor id of block i; FogDensity and FogStartEnd follow it.
    u16 getFogColorId(u32 block) const { return block < 4 ? m_fogColorIds[block] : INVALID_ID; }
    const boost::intrusive_ptr<CLight>& getDefaultLight() const { return m_defaultLight; }

    const core::stringc& getName() const { return m_name; }
    const core::stringc& getVendorInfo() const { return m_vendor; }
    IDevice* getDevice() const { return m_parameters.device; }
    const SDriverCreationParameters& getCreationParameters() const { return m_parameters; }
    IShaderManager* getShaderManager() const { return m_shaderManager; }
    CMaterialRendererManager* getMaterialRendererManager() const { return m_materialRendererManager; }
    CTextureManager* getTextureManager() const { return m_textureManager; }
    const core::dimension2di& getMaxTextureSize() const { return m_maxTextureSize; }
    u32 getTextureUnitCount() const { return m_textureUnitCount; }
    u32 getSceneMode() const { return m_sceneMode; }
    u32 getInternalFlags() const { return m_internalFlags; }
    const CMaterial* getCurrentMaterial() const { return m_currentMaterial; }
    const CMaterial* getLastCommittedMaterial() const { return m_lastCommittedMaterial; }
    u8 getCurrentTechnique() const { return m_currentTechnique; }
    const boost::intrusive_ptr<CVertexAttributeMap>* getCurrentAttributeMaps() const { return m_currentAttributeMaps; }

    // Batching state.
    CAppendMeshBuffer* getCurrentAppendBuffer() const { return m_batcher.currentBuffer(); }
    u32 getAppendBufferIndex() const { return m_batcher.ring().index(); }
    u32 getAppendBufferCount() const { return m_batcher.ring().size(); }
    const boost::intrusive_ptr<IBatchBaker>& getBatchBaker() const { return m_batcher.baker(); }
    const boost::intrusive_ptr<CMaterial>& getBatchMaterial() const { return m_batcher.batchMaterial(); }
    // The copy of the last material given to setMaterial with batching on.
    const CMaterial* getMaterialSnapshot() const { return m_batcher.snapshot(); }
    u32 getLargestBatchVertexCount() const { return m_largestBatchVertexCount; }
    // Outstanding scratch process buffers.
    u32 getProcessBufferDepth() const { return (u32)m_processBlocks.size(); }

    // Per vertex attribute, the stream of the last set drawn or batched
    // without an attribute map that carries it (0xFF: none).
    static u8 DefaultAttribMap[30];

    IRenderTarget* getCurrentRenderTarget() const { return m_renderTargets.top(); }
    u32 getRenderTargetCount() const { return m_renderTargets.size(); }
    // The bottom of the stack; null before the implementation pushed it.
    IFramebuffer* getScreenFramebuffer() const;

protected:
    // Deletes the renderer manager and the global parameters the driver made
    // for itself. A concrete driver calls it first in its destructor, so that
    // materials and the textures they hold go while the driver is whole.
    void destroyOwnedManagers();
    // Destroys the driver objects of the textures made for this driver that
    // are still held, and cuts them loose (driver null): later they act as
    // client-side textures and their release reaches neither the driver nor
    // its API. A driver with API objects calls it in its destructor while
    // the API is still usable; the base calls it again for the rest.
    void detachTextures();
    void setFeature(E_VIDEO_DRIVER_FEATURE feature, bool on);

    core::stringc m_name;
    core::stringc m_vendor;
    SDriverCreationParameters m_parameters;

    u16 m_firstDynamicLightId;
    u16 m_dynamicLightCount;
    u16 m_dynamicLightParameterCount;
    u16 m_maxLightCount;
    boost::intrusive_ptr<CLight> m_defaultLight;

    core::dimension2di m_maxTextureSize;
    u32 m_textureUnitCount;
    CFPSCounter m_fpsCounter;
    // Per-frame counters the implementation raises while drawing.
    u32 m_primitivesDrawn;
    u32 m_drawCalls;
    u32 m_drawCalls2D;
    u32 m_textureBindings;
    u32 m_options;
    u32 m_features;
    u32 m_sceneMode;

    // Driver-owned drawing resources.
    boost::intrusive_ptr<CVertexStreams> m_interleavedStreams;
    boost::intrusive_ptr<CVertexStreams> m_separateStreams;
    boost::intrusive_ptr<CVertexStreams> m_texturedStreams;
    boost::intrusive_ptr<IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<IBuffer> m_colorBuffer;
    boost::intrusive_ptr<IBuffer> m_indexBuffer;
    std::vector<boost::intrusive_ptr<IBuffer> > m_processBufferPool;
    CRenderTargetStack m_renderTargets;

    IShaderManager* m_shaderManager;
    CMaterialRendererManager* m_materialRendererManager;
    CTextureManager* m_textureManager;
    // The texture manager when the driver made it (it then goes with the
    // driver), else null.
    CTextureManager* m_ownedTextureManager;
    CGlobalMaterialParameterManager* m_globalParameters;

    // Current-material state.
    const boost::intrusive_ptr<CVertexAttributeMap>* m_currentAttributeMaps;
    const CMaterial* m_currentMaterial;
    const CMaterial* m_lastCommittedMaterial;
    const IShader* m_currentShader;
    u8 m_currentTechnique;
    u8 m_lastCommittedTechnique;

    u16 m_fogColorIds[4];
    // Active technique maps (one byte map per map index), set by the
    // material renderer manager once it has loaded them.
    const u8* const* m_activeTechniqueMaps;
    u32 m_largestBatchVertexCount;
    // The attribute map made for the last batched stream set without one,
    // kept while that set and every stream stay as they were.
    u8 m_batchSourceMap[30] = {};
    const CVertexStreams* m_batchSourceMapStreams = nullptr;
    u64 m_batchSourceMapEdits = 0;

    u8 m_initFlag;
    u16 m_sceneAmbientLightId;
    u32 m_internalFlags;
    E_ORIENTATION m_orientation;

    boost::intrusive_ptr<CVertexStreams> m_forceCommitStreams;
    boost::intrusive_ptr<CVertexAttributeMap> m_forceCommitAttributeMaps[4];

    // The pending batch, its baker and batch material, and the snapshot.
    CBatcher m_batcher;
    // Data of the scratch process buffers handed out, in order.
    std::vector<void*> m_processBlocks;

    std::vector<IRenderBuffer*> m_renderBuffers;
    // The live textures naming this driver, each at the slot it records, so
    // that one leaves in constant time.
    std::vector<ITexture*> m_textures;

    // Makes material and technique current, sending state to the
    // implementation only when something changed.
    void commitMaterial(const CMaterial* material, u8 technique);
    // The commit of a material or technique other than the last, or of
    // changed values.
    void commitChangedMaterial(const CMaterial* material, u8 technique);
    // setMaterial past the repeat of an unchanged batched material.
    void setMaterialInFull(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                           const boost::intrusive_ptr<CVertexAttributeMap>* attributeMaps);

private:
    // Textures enter at construction and leave at destruction.
    friend class ITexture;
    void attachTexture(ITexture* texture);
    void detachTexture(ITexture* texture);

    void createImmediateResources();
    void createAppendBuffers();
    void drawDirectly(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                      CDriverBinding** bindingSlot);
    const u8* sourceAttributeMap(const CVertexStreams& streams);
    // The same entries in the driver's own copy (or the current map's).
    const u8* ownSourceAttributeMap(const CVertexStreams& streams);
    const u8* streamsMapOf(const CVertexStreams& streams);
    void createForceCommitResources();
    void releaseGlobalParameters();
    u16 addGlobalParameter(const char* name, u32 index, u32 type, u32 valueType, u8 subId);
    void lookUpGlobalParameterIds();
    // Points the immediate buffers at borrowed data for one draw and back.
    void drawBorrowed(const CVertexStreams& streams, const CPrimitiveStream& primitives);
    template <class T>
    void toDevice(T& x, T& y) const;
    template <class T>
    void toScreen(T& x, T& y) const;
    template <class T>
    void rectToDevice(core::rect<T>& r) const;
    template <class T>
    void rectToScreen(core::rect<T>& r) const;
};

} // namespace video
} // namespace quarn

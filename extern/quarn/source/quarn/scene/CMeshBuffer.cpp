// Mesh buffers from asset records. Every mesh buffer of one asset mesh shares
// its buffers: the first build of a group makes the group's index buffer, the
// first build of the mesh makes the interleaved vertex buffer (or one buffer
// per source stream) and stores it in the records; later builds only apply
// their usage and bind policies to what is there. The buffers borrow the
// asset's memory instead of copying it, which is why the mesh buffer holds
// the asset: a borrowed block must not go while a buffer may still read it.
// For the same reason a usage change on a buffer whose client copy was
// released after upload points it at the asset's block again before its
// driver object is destroyed, so the data is not lost with that object.
#include "quarn/scene/CMeshBuffer.h"

#include "quarn/core/Printer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/EVertexAttribute.h"

namespace quarn {
namespace scene {

namespace {

using collada::SMeshBuffer;
using video::IBuffer;

const video::E_PRIMITIVE_TYPE PrimitiveTypes[] = {
    video::EPT_TRIANGLES,      // EPK_TRIANGLES
    video::EPT_TRIANGLE_STRIP, // EPK_TRIANGLE_STRIPS
    video::EPT_LINES,          // EPK_LINES
    video::EPT_LINE_STRIP,     // EPK_LINE_STRIPS
    video::EPT_LINE_LOOP,      // EPK_LINE_LOOPS
};
static_assert(sizeof(PrimitiveTypes) / sizeof(PrimitiveTypes[0]) == SMeshBuffer::EPK_COUNT,
              "one primitive type per asset primitive kind");

// The streams of a mesh buffer in attribute order, with the source slot that
// feeds each. Members of a run (texture coordinates, tangents, binormals)
// stop at the first absent one.
struct SAttributeSource {
    u8 source;
    u8 attribute;
    u8 run;
};
const u8 NoRun = 0;
const SAttributeSource AttributeOrder[] = {
    {SMeshBuffer::ES_POSITION, video::EVA_POSITION, NoRun},
    {SMeshBuffer::ES_TEXCOORD0, video::EVA_TEXCOORD0, 1},
    {SMeshBuffer::ES_TEXCOORD1, video::EVA_TEXCOORD1, 1},
    {SMeshBuffer::ES_TEXCOORD2, video::EVA_TEXCOORD2, 1},
    {SMeshBuffer::ES_TEXCOORD3, video::EVA_TEXCOORD3, 1},
    {SMeshBuffer::ES_NORMAL, video::EVA_NORMAL, NoRun},
    {SMeshBuffer::ES_COLOR0, video::EVA_COLOR0, NoRun},
    {SMeshBuffer::ES_COLOR1, video::EVA_COLOR1, NoRun},
    {SMeshBuffer::ES_TANGENT0, video::EVA_TANGENT0, 2},
    {SMeshBuffer::ES_TANGENT1, video::EVA_TANGENT1, 2},
    {SMeshBuffer::ES_TANGENT2, video::EVA_TANGENT2, 2},
    {SMeshBuffer::ES_TANGENT3, video::EVA_TANGENT3, 2},
    {SMeshBuffer::ES_BINORMAL0, video::EVA_BINORMAL0, 3},
    {SMeshBuffer::ES_BINORMAL1, video::EVA_BINORMAL1, 3},
    {SMeshBuffer::ES_BINORMAL2, video::EVA_BINORMAL2, 3},
    {SMeshBuffer::ES_BINORMAL3, video::EVA_BINORMAL3, 3},
    {SMeshBuffer::ES_SKIN_WEIGHTS, video::EVA_SKIN_WEIGHTS, NoRun},
    {SMeshBuffer::ES_SKIN_INDICES, video::EVA_SKIN_INDICES, NoRun},
};
static_assert(sizeof(AttributeOrder) / sizeof(AttributeOrder[0]) == SMeshBuffer::ES_COUNT,
              "every source slot feeds one attribute");

// Only 16-bit indices are narrow enough below this many vertices.
const u32 FirstWideIndex = 65536;

bool hasUploadingUsage(const IBuffer& buffer) { return buffer.getUsage() != IBuffer::USAGE_CLIENT_MEMORY; }

void applyBindPolicy(IBuffer& buffer, const collada::SBufferConfig& config) {
    if (config.bindNow && hasUploadingUsage(buffer) &&
        (!buffer.hasFlag(IBuffer::EF_HAS_DRIVER_OBJECT) || buffer.hasFlag(IBuffer::EF_DIRTY)))
        buffer.bindImpl(config.releaseClientCopy);
}

// The buffer in the records' slot, made there on the first build; data is
// the asset's block of size bytes.
void shareBuffer(boost::intrusive_ptr<IBuffer>& slot, video::IVideoDriver* driver, video::E_BUFFER_TYPE type,
                 const collada::SBufferConfig& config, u32 size, void* data) {
    const u8 usage = static_cast<u8>(config.usage);
    if (slot) {
        if (slot->getUsage() != usage && !slot->getData() && data && size == slot->getSize())
            slot->reset(size, data, false);
        slot->changeUsage(usage);
    } else {
        slot = driver->createBuffer(type, static_cast<video::E_BUFFER_USAGE>(config.usage), size, data, false);
    }
    if (slot)
        applyBindPolicy(*slot, config);
}

u32 valueTypeSize(video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type) {
    return video::detail::SVertexAttributeTypeInspection::ValueTypeSize[type];
}

// Vertices a source stream holds, for the index range check.
u32 streamVertexCount(const collada::SMesh& mesh, s8 source) {
    if (mesh.isInterleaved)
        return mesh.vertexCount;
    const collada::SMesh::SStream& stream = mesh.streams[source];
    return stream.componentCount ? stream.valueCount / stream.componentCount : 0;
}

} // namespace

CMeshBuffer::CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& streams,
                         const video::CPrimitiveStream& primitives)
    : m_streams(streams), m_primitives(primitives), m_flag(0) {
    setReferenceCount(0);
}

CMeshBuffer::CMeshBuffer(video::IVideoDriver* driver, collada::SMesh& mesh, u32 group,
                         const collada::SBufferConfig& vertexConfig, const collada::SBufferConfig& indexConfig,
                         const boost::intrusive_ptr<const IReferenceCounted>& asset)
    : m_asset(asset), m_flag(0) {
    setReferenceCount(0);
    if (group >= mesh.groupCount) {
        os::Printer::logf(ELL_ERROR, "Mesh buffer: primitive group %u of a mesh of %u groups; left empty", group,
                          mesh.groupCount);
        m_streams = video::CVertexStreams::allocate(0u);
        return;
    }
    SMeshBuffer& records = mesh.groups[group];
    const bool wide = records.highestIndex >= FirstWideIndex;
    shareBuffer(records.indexBuffer, driver, video::EBT_INDEX, indexConfig, records.indexCount * (wide ? 4u : 2u),
                records.indices);
    video::E_PRIMITIVE_TYPE primitiveType = video::EPT_TRIANGLES;
    if (records.primitiveKind < SMeshBuffer::EPK_COUNT)
        primitiveType = PrimitiveTypes[records.primitiveKind];
    else
        os::Printer::logf(ELL_ERROR, "Mesh buffer: unknown primitive kind %u drawn as triangles",
                          records.primitiveKind);
    m_primitives = video::CPrimitiveStream(records.indexBuffer, 0, records.indexCount, records.lowestIndex,
                                           records.highestIndex + 1, wide ? video::EIT_32BIT : video::EIT_16BIT,
                                           primitiveType);
    if (mesh.isInterleaved) {
        collada::SMesh::SInterleaved& block = mesh.interleaved;
        shareBuffer(block.buffer, driver, video::EBT_VERTEX, vertexConfig, u32(block.stride) * mesh.vertexCount,
                    block.data);
    }
    buildFromAsset(driver, mesh, records, vertexConfig);
}

void CMeshBuffer::buildFromAsset(video::IVideoDriver* driver, collada::SMesh& mesh, const SMeshBuffer& records,
                                 const collada::SBufferConfig& vertexConfig) {
    // One record per stream of the set, in attribute order; the position's
    // record is always the first, even when the asset lacks one.
    video::SVertexStreamData streamData[video::EVA_COUNT];
    u32 count = 1;
    u32 mask = 1u << video::EVA_POSITION;
    video::CVertexStreams::STransform transforms[5];
    u16 quantizedFlags = 0;
    const u32 sourceCount = mesh.isInterleaved ? mesh.interleaved.streamCount : mesh.streamCount;
    u32 drawable = 0xFFFFFFFFu;
    u8 stoppedRun = 0xFF;
    for (const SAttributeSource& entry : AttributeOrder) {
        if (entry.run != NoRun && entry.run == stoppedRun)
            continue;
        const s8 source = records.sources[entry.source];
        const bool usable = source >= 0 && static_cast<u32>(source) < sourceCount &&
                            (mesh.isInterleaved ? mesh.interleaved.streams[source].valueType
                                                : mesh.streams[source].valueType) < video::EVAVT_COUNT;
        if (source >= 0 && !usable)
            os::Printer::logf(ELL_ERROR, "Mesh buffer: source stream %d of attribute %u is not one of the mesh's %u",
                              source, entry.attribute, sourceCount);
        if (!usable) {
            if (entry.run != NoRun)
                stoppedRun = entry.run;
            continue;
        }
        video::SVertexStreamData& data = entry.attribute == video::EVA_POSITION ? streamData[0] : streamData[count++];
        if (mesh.isInterleaved) {
            const collada::SMesh::SInterleavedStream& stream = mesh.interleaved.streams[source];
            data.buffer = mesh.interleaved.buffer;
            data.offset = stream.offset;
            data.valueType = stream.valueType;
            data.componentCount = stream.componentCount;
            data.stride = mesh.interleaved.stride;
            const u32 texCoord = entry.attribute - video::EVA_TEXCOORD0;
            if (stream.dequantization && (entry.attribute == video::EVA_POSITION || texCoord < 4)) {
                const u32 slot = entry.attribute == video::EVA_POSITION ? 0 : texCoord + 1;
                const collada::SMesh::SDequantization& d = *stream.dequantization;
                transforms[slot].scale.set(d.scale[0], d.scale[1], d.scale[2]);
                transforms[slot].offset.set(d.offset[0], d.offset[1], d.offset[2]);
                quantizedFlags |= slot == 0 ? u16(video::CVertexStreams::EF_QUANTIZED_POSITIONS)
                                            : u16(video::CVertexStreams::EF_QUANTIZED_TEXCOORD0 << texCoord);
            }
        } else {
            collada::SMesh::SStream& stream = mesh.streams[source];
            const u32 elementSize = valueTypeSize(stream.valueType) * stream.componentCount;
            // Each stream is sized from its own values, whole elements only.
            const u32 size = stream.componentCount ? stream.valueCount / stream.componentCount * elementSize : 0;
            shareBuffer(stream.buffer, driver, video::EBT_VERTEX, vertexConfig, size, stream.data);
            data.buffer = stream.buffer;
            data.offset = 0;
            data.valueType = stream.valueType;
            data.componentCount = stream.componentCount;
            data.stride = static_cast<u16>(elementSize);
        }
        mask |= 1u << entry.attribute;
        const u32 vertices = streamVertexCount(mesh, source);
        if (vertices < drawable)
            drawable = vertices;
    }
    if (records.sources[SMeshBuffer::ES_POSITION] < 0)
        os::Printer::log("Mesh buffer: primitive group without positions", ELL_ERROR);
    if (records.indexCount && records.highestIndex >= drawable) {
        os::Printer::logf(ELL_ERROR, "Mesh buffer: index %u past the %u vertices of the mesh's streams; nothing drawn",
                          records.highestIndex, drawable);
        m_primitives.setIndexCount(0);
    }
    m_streams = video::CVertexStreams::allocate(mask);
    m_streams->setupStreams(streamData, mask, false);
    m_streams->setVertexCount(mesh.isInterleaved ? mesh.vertexCount : 0);
    if (quantizedFlags) {
        video::CVertexStreams::STransform* own = m_streams->getTransforms();
        own[0] = transforms[0];
        for (u32 i = 0; i < m_streams->getTextureCoordTransformCount() && i < 4; ++i)
            own[i + 1] = transforms[i + 1];
        m_streams->setFlags(static_cast<u16>(m_streams->getFlags() | quantizedFlags));
    }
}

CMeshBuffer::~CMeshBuffer() { m_attachment.reset(); }

void CMeshBuffer::onDelete() {
    if (m_attachment)
        m_attachment->onMeshBufferDelete();
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const {
    boost::intrusive_ptr<CMeshBuffer> copy(
        new CMeshBuffer(m_streams ? m_streams->clone() : boost::intrusive_ptr<video::CVertexStreams>(), m_primitives));
    copy->m_flag = m_flag;
    copy->m_asset = m_asset;
    return copy;
}

} // namespace scene
} // namespace quarn

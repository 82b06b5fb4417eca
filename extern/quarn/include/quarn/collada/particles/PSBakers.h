#pragma once

// The bakers that turn a particle array into vertices: one copy of the
// template mesh per particle, then the attributes that change rewritten in
// place. Two families: billboards (a camera-facing quad per particle,
// colour in the vertices) and generic meshes (the template turned along the
// motion and spun; colour left to the material).
//
// The bakers are stateless: their working values live in statics, one set
// per particle record type, because bakes run on the main thread only and
// never two at a time. A template must have the layout the bakers expect:
// the billboard bakers hold exactly four corners.

#include "quarn/core/CMatrix4.h"
#include "quarn/core/SColor.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"
#include "quarn/particlesystem/IParticleContext.h"
#include "quarn/particlesystem/QNPSParticle.h"
#include "quarn/particlesystem/SParticle.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"

#include <boost/intrusive_ptr.hpp>

#include <cmath>
#include <cstring>

namespace quarn {
namespace ps {

namespace bake {

// A stream of the render set open for writing: vertex i's element at
// base + offset + i * stride. Closed (and unmapped) by its destructor; a
// stream that is missing, has no buffer or not the expected layout stays
// closed and writes nothing.
class SStreamWriter {
public:
    SStreamWriter(video::CVertexStreams& streams, u32 attribute, u16 valueType, u16 components)
        : m_buffer(0), m_base(0), m_offset(0), m_stride(0) {
        video::SVertexStream* stream = streams.getStream(attribute);
        if (stream == streams.end() || !stream->getBuffer() || stream->getValueType() != valueType ||
            stream->getComponentCount() != components)
            return;
        m_buffer = stream->getBuffer().get();
        m_base = static_cast<u8*>(m_buffer->map(video::EBMA_WRITE));
        if (!m_base) {
            m_buffer = 0;
            return;
        }
        m_offset = stream->getAddressOffset();
        m_stride = stream->getStride();
    }
    ~SStreamWriter() {
        if (m_buffer)
            m_buffer->unmap();
    }
    SStreamWriter(const SStreamWriter&) = delete;
    SStreamWriter& operator=(const SStreamWriter&) = delete;

    bool isOpen() const { return m_base != 0; }
    u8* at(u32 vertex) const { return m_base + m_offset + static_cast<std::ptrdiff_t>(vertex) * m_stride; }
    void put(u32 vertex, const void* value, std::size_t size) const {
        if (m_base)
            std::memcpy(at(vertex), value, size);
    }

private:
    video::IBuffer* m_buffer;
    u8* m_base;
    std::ptrdiff_t m_offset;
    u16 m_stride;
};

inline core::vector3df normalized(core::vector3df v) { return v.normalize(); }

// v turned by the unit quaternion (q, w): v + 2w (v x q) + 2 ((v x q) x q).
inline core::vector3df rotated(const core::vector3df& v, const core::vector3df& q, f32 w) {
    const core::vector3df c = v.crossProduct(q);
    return v + c * (2.0f * w) + c.crossProduct(q) * 2.0f;
}

// The rotation matrix of the quaternion (x, y, z, w), translation none.
inline core::matrix4 quaternionMatrix(f32 x, f32 y, f32 z, f32 w) {
    core::matrix4 m;
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
    return m;
}

// p as a row vector times the 3x3 part of m.
inline core::vector3df rowTimes(const core::vector3df& p, const core::matrix4& m) {
    return core::vector3df(p.X * m[0] + p.Y * m[4] + p.Z * m[8], p.X * m[1] + p.Y * m[5] + p.Z * m[9],
                           p.X * m[2] + p.Y * m[6] + p.Z * m[10]);
}

} // namespace bake

// Both families leave shader parameters alone.
struct PSNullShaderParametersBaker {
    static void bake(const boost::intrusive_ptr<video::CMaterial>&) {}
};

// Colour: the billboard writes the particle's colour into every corner.
template <class P>
struct PSBillboardColorBaker {
    static video::SColor Color;

    struct Writer {
        explicit Writer(video::CVertexStreams& streams) : stream(streams, video::EVA_COLOR0, video::EVAVT_UBYTE, 4) {}
        void perParticle(const P& particle) { Color = particle.Color; }
        void perVertex(u32 vertex, u32) { stream.put(vertex, &Color, 4); }
        bake::SStreamWriter stream;
    };
};
template <class P>
video::SColor PSBillboardColorBaker<P>::Color(255, 255, 255, 255);

template <class P>
struct PSNullColorBaker {
    struct Writer {
        explicit Writer(video::CVertexStreams&) {}
        void perParticle(const P&) {}
        void perVertex(u32, u32) {}
    };
};

// Normal: the billboard's faces the camera (its back axis).
template <class P>
struct PSBillboardNormalBaker {
    static core::vector3df Normal;

    struct Writer {
        Writer(video::CVertexStreams& streams, const core::matrix4& view)
            : stream(streams, video::EVA_NORMAL, video::EVAVT_FLOAT, 3) {
            Normal = core::vector3df(-view[2], -view[6], -view[10]);
        }
        void perVertex(u32 vertex, u32) { stream.put(vertex, &Normal, sizeof(Normal)); }
        bake::SStreamWriter stream;
    };
};
template <class P>
core::vector3df PSBillboardNormalBaker<P>::Normal(0, 1, 0);

// Generic meshes keep the template's normals.
template <class P>
struct PSGenericNormalBaker {
    struct Writer {
        Writer(video::CVertexStreams&, const core::matrix4&) {}
        void perVertex(u32, u32) {}
    };
};

// Texture coordinates: the QNPS particle's tile of the texture, the basic
// particle the whole texture.
template <class P>
struct PSBillboardTexCoordsBaker {
    static core::vector2df TexCoords[4];

    static void getPerParticleTexCoords(const IParticleContext<P>&, const P&) {}

    struct Writer {
        explicit Writer(video::CVertexStreams& streams) : stream(streams, video::EVA_TEXCOORD0, video::EVAVT_FLOAT, 2) {}
        void perParticle(const IParticleContext<P>& context, const P& particle) {
            getPerParticleTexCoords(context, particle);
        }
        void perVertex(u32 vertex, u32 corner) { stream.put(vertex, &TexCoords[corner & 3], sizeof(core::vector2df)); }
        bake::SStreamWriter stream;
    };
};

template <>
inline void PSBillboardTexCoordsBaker<QNPSParticle>::getPerParticleTexCoords(const IParticleContext<QNPSParticle>&,
                                                                            const QNPSParticle& particle) {
    const f32* r = particle.TexRect;
    TexCoords[0] = core::vector2df(r[QNPSParticle::ETR_LEFT], r[QNPSParticle::ETR_TOP]);
    TexCoords[1] = core::vector2df(r[QNPSParticle::ETR_LEFT], r[QNPSParticle::ETR_BOTTOM]);
    TexCoords[2] = core::vector2df(r[QNPSParticle::ETR_RIGHT], r[QNPSParticle::ETR_BOTTOM]);
    TexCoords[3] = core::vector2df(r[QNPSParticle::ETR_RIGHT], r[QNPSParticle::ETR_TOP]);
}

template <class P>
core::vector2df PSBillboardTexCoordsBaker<P>::TexCoords[4] = {};
template <>
inline core::vector2df PSBillboardTexCoordsBaker<SParticle>::TexCoords[4] = {
    core::vector2df(0, 0), core::vector2df(0, 1), core::vector2df(1, 1), core::vector2df(1, 0)};

template <class P>
struct PSGenericTexCoordsBaker {
    struct Writer {
        explicit Writer(video::CVertexStreams&) {}
        void perParticle(const IParticleContext<P>&, const P&) {}
        void perVertex(u32, u32) {}
    };
};

// Billboard positions. Position[0] camera up, [1] camera back, [2] and [3]
// the half right and half up axes, [4] to [7] the corner offsets (top left,
// bottom left, bottom right, top right), [8] the vertex being written.
template <class P>
struct PSBillboardPositionBaker {
    static core::vector3df Position[9];
    static core::vector3df Pivot;

    // The frame's axes: locked axes (moved by the system's rotation when
    // the context says so) or camera-facing ones, with one locked axis kept
    // and the other made square to it.
    template <class Context>
    static void prepare(const Context& context, const core::matrix4& view) {
        Position[0] = core::vector3df(view[1], view[5], view[9]);
        Position[1] = core::vector3df(-view[2], -view[6], -view[10]);
        Position[2] = context.getLockAxis(0);
        Position[3] = context.getLockAxis(1);
        const core::matrix4* world = context.getWorldMatrixPtr();
        if (context.axesInLocalSpace() && world) {
            Position[2] = bake::rowTimes(Position[2], *world);
            Position[3] = bake::rowTimes(Position[3], *world);
        }
        if (context.isAxisLocked(0) && context.isAxisLocked(1))
            return;
        Position[2] = bake::normalized(Position[0].crossProduct(Position[1])) * 0.5f;
        Position[0].normalize();
        Position[3] = Position[0] * 0.5f;
        const core::vector3df n = Position[3].crossProduct(Position[2]);
        if (context.isAxisLocked(0)) {
            Position[2] = bake::normalized(context.getLockAxis(0)) * 0.5f;
            Position[3] = bake::normalized(Position[2].crossProduct(n)) * 0.5f;
        } else if (context.isAxisLocked(1)) {
            Position[3] = bake::normalized(context.getLockAxis(1)) * 0.5f;
            Position[2] = bake::normalized(n.crossProduct(Position[3])) * 0.5f;
        }
    }

    static core::vector3df pivotOf(const P&, const core::vector3df&, const core::vector3df&) {
        return core::vector3df(0, 0, 0);
    }

    template <class Context>
    static void getPerParticlePosition(const Context& context, const P& particle) {
        core::vector3df a = Position[2], b = Position[3];
        if (context.alignsToMotion()) {
            b = bake::normalized(particle.Velocity) * 0.5f;
            a = bake::normalized(b.crossProduct(Position[1])) * 0.5f;
        }
        core::vector3df pivot = pivotOf(particle, a, b);
        const f32 t = particle.SpinAngle;
        if (t != 0.0f) {
            core::vector3df n = bake::normalized(b.crossProduct(a));
            if (particle.SpinAxis.X > 0)
                n = -n;
            const core::vector3df q = n * std::sin(t / 2);
            const f32 w = std::cos(t / 2);
            a = bake::rotated(a, q, w);
            b = bake::rotated(b, q, w);
            pivot = bake::rotated(pivot, q, w);
        }
        Pivot = pivot;
        Position[4] = b - a;
        Position[5] = -a - b;
        Position[6] = a - b;
        Position[7] = a + b;
    }

    template <class Context>
    struct Writer {
        Writer(video::CVertexStreams& streams, const Context& context, const core::matrix4& view)
            : stream(streams, video::EVA_POSITION, video::EVAVT_FLOAT, 3), m_context(context) {
            prepare(context, view);
        }
        void perParticle(const P& particle) {
            getPerParticlePosition(m_context, particle);
            m_particle = &particle;
        }
        void perVertex(u32 vertex, u32 corner) {
            Position[8] = m_particle->Position + Pivot + Position[4 + (corner & 3)] * m_particle->Size;
            stream.put(vertex, &Position[8], sizeof(core::vector3df));
        }
        bake::SStreamWriter stream;

    private:
        const Context& m_context;
        const P* m_particle = 0;
    };
};

// The QNPS particle's pivot, in units of the quad's sides.
template <>
inline core::vector3df PSBillboardPositionBaker<QNPSParticle>::pivotOf(const QNPSParticle& particle,
                                                                      const core::vector3df& a,
                                                                      const core::vector3df& b) {
    return (a * particle.SpinPivot.X + b * particle.SpinPivot.Y) * 2.0f;
}

template <class P>
core::vector3df PSBillboardPositionBaker<P>::Position[9] = {};
template <class P>
core::vector3df PSBillboardPositionBaker<P>::Pivot;

// Generic mesh positions: each template vertex through the world matrix's
// rotation, the particle's spin and the turn along its motion, then moved
// to the particle.
template <class P>
struct PSGenericPositionBaker {
    static core::matrix4 SpinMat;
    static core::matrix4 RotMat;
    static const core::matrix4* SceneNodeWorldMat;

    // Turns +Z, as a row vector times the matrix, into the velocity's
    // direction; the identity at rest or along -Z, where no axis is defined.
    static core::matrix4 motionRotation(const core::vector3df& velocity) {
        const core::vector3df d = bake::normalized(velocity);
        const core::vector3df axis = bake::normalized(core::vector3df(0, 0, 1).crossProduct(d));
        if (axis.getLengthSQ() == 0.0f)
            return core::matrix4();
        const f32 c = d.Z < -1.0f ? -1.0f : (d.Z > 1.0f ? 1.0f : d.Z);
        const f32 angle = std::acos(c);
        const core::vector3df q = axis * std::sin(angle / 2);
        return bake::quaternionMatrix(q.X, q.Y, q.Z, std::cos(angle / 2));
    }

    // The spin about the particle's axis (negated when its x is positive,
    // never normalised); the identity without a positive angle.
    static core::matrix4 spinRotation(const P& particle) {
        const f32 t = particle.SpinAngle;
        if (!(t > 0.0f))
            return core::matrix4();
        core::vector3df axis = particle.SpinAxis;
        if (axis.X > 0)
            axis = -axis;
        const core::vector3df q = axis * std::sin(t / 2);
        return bake::quaternionMatrix(q.X, q.Y, q.Z, std::cos(t / 2));
    }

    template <class Context>
    struct Writer {
        Writer(video::CVertexStreams& streams, const Context& context, const core::matrix4&)
            : stream(streams, video::EVA_POSITION, video::EVAVT_FLOAT, 3) {
            SceneNodeWorldMat = context.getWorldMatrixPtr();
        }
        void perParticle(const P& particle) {
            RotMat = motionRotation(particle.Velocity);
            SpinMat = spinRotation(particle);
            m_particle = &particle;
        }
        void perVertex(u32 vertex, u32) {
            if (!stream.isOpen())
                return;
            core::vector3df p;
            std::memcpy(&p, stream.at(vertex), sizeof(p));
            if (SceneNodeWorldMat)
                p = bake::rowTimes(p, *SceneNodeWorldMat);
            p = bake::rowTimes(bake::rowTimes(p, SpinMat), RotMat) + m_particle->Position;
            stream.put(vertex, &p, sizeof(p));
        }
        bake::SStreamWriter stream;

    private:
        const P* m_particle = 0;
    };
};
template <class P>
core::matrix4 PSGenericPositionBaker<P>::SpinMat;
template <class P>
core::matrix4 PSGenericPositionBaker<P>::RotMat;
template <class P>
const core::matrix4* PSGenericPositionBaker<P>::SceneNodeWorldMat = 0;

// Copies the template once per particle into the render streams (which
// must have room for that many copies), then lets the bakers rewrite what
// changes. Every attribute no baker writes keeps the template's value.
class CParticleSystemBaker {
public:
    template <class Color, class Normal, class Position, class TexCoords, class ShaderParameters, class Context>
    void bake(const Context& context, const video::CVertexStreams& templateStreams,
              video::CVertexStreams& renderStreams, const core::matrix4& view,
              const boost::intrusive_ptr<video::CMaterial>& material) const {
        ShaderParameters::bake(material);
        const u32 count = context.getParticleCount();
        const u32 vertices = templateStreams.getVertexCount();
        if (count == 0 || vertices == 0)
            return;
        copyTemplate(templateStreams, renderStreams, count);

        typedef typename Context::Particle P;
        typename Position::template Writer<Context> positions(renderStreams, context, view);
        typename Normal::Writer normals(renderStreams, view);
        typename TexCoords::Writer texCoords(renderStreams);
        typename Color::Writer colors(renderStreams);
        const P* particles = context.getParticles().data();
        u32 vertex = 0;
        for (u32 i = 0; i < count; ++i) {
            const P& particle = particles[i];
            texCoords.perParticle(context, particle);
            colors.perParticle(particle);
            positions.perParticle(particle);
            for (u32 j = 0; j < vertices; ++j, ++vertex) {
                positions.perVertex(vertex, j);
                normals.perVertex(vertex, j);
                texCoords.perVertex(vertex, j);
                colors.perVertex(vertex, j);
            }
        }
    }

    // One copy of the template's vertices per particle. Templates laid out
    // exactly as the render streams (the billboard template) are copied as
    // whole blocks; others attribute by attribute.
    static void copyTemplate(const video::CVertexStreams& templateStreams, video::CVertexStreams& renderStreams,
                             u32 count);
};

} // namespace ps
} // namespace quarn

#pragma once

// The floor a 2D frame is measured against: textured quads prepared once in
// one static buffer and drawn by a minimal program in one call. Header only,
// for benchmark programs with a current GL ES 2 context; the texture is the
// caller's, sampled on unit 0.

#include <GLES2/gl2.h>

#include <vector>

namespace kvtest {

class COneCallQuads {
public:
    // pixelOffset moves every corner right and down by that much of a pixel,
    // as a driver's 2D projection may, so that the quads land where its own do.
    COneCallQuads(int screenW, int screenH, float pixelOffset = 0.f)
        : m_screenW(float(screenW)), m_screenH(float(screenH)), m_pixelOffset(pixelOffset) {
        const char* vertexText = "attribute vec2 position;\n"
                                 "attribute vec2 texcoord;\n"
                                 "varying vec2 uv;\n"
                                 "void main() { uv = texcoord; gl_Position = vec4(position, 0.0, 1.0); }\n";
        const char* fragmentText = "precision mediump float;\n"
                                   "uniform sampler2D diffuseMap;\n"
                                   "varying vec2 uv;\n"
                                   "void main() { gl_FragColor = texture2D(diffuseMap, uv); }\n";
        m_stages[0] = glCreateShader(GL_VERTEX_SHADER);
        m_stages[1] = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(m_stages[0], 1, &vertexText, 0);
        glShaderSource(m_stages[1], 1, &fragmentText, 0);
        m_program = glCreateProgram();
        for (GLuint s : m_stages) {
            glCompileShader(s);
            glAttachShader(m_program, s);
        }
        glBindAttribLocation(m_program, 0, "position");
        glBindAttribLocation(m_program, 1, "texcoord");
        glLinkProgram(m_program);
    }
    ~COneCallQuads() { release(); }
    COneCallQuads(const COneCallQuads&) = delete;
    COneCallQuads& operator=(const COneCallQuads&) = delete;

    // A quad from pixel corners on the screen and texture coordinates.
    void add(int x0, int y0, int x1, int y1, float u0, float v0, float u1, float v1) {
        const float l = (x0 + m_pixelOffset) * 2.f / m_screenW - 1.f, r = (x1 + m_pixelOffset) * 2.f / m_screenW - 1.f;
        const float t = 1.f - (y0 + m_pixelOffset) * 2.f / m_screenH, b = 1.f - (y1 + m_pixelOffset) * 2.f / m_screenH;
        const float corners[6][4] = {{l, t, u0, v0}, {l, b, u0, v1}, {r, t, u1, v0},
                                     {r, t, u1, v0}, {l, b, u0, v1}, {r, b, u1, v1}};
        for (const auto& v : corners)
            m_vertices.insert(m_vertices.end(), v, v + 4);
    }
    // Puts the quads added so far into the static buffer.
    void upload() {
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertices.size() * sizeof(float)), m_vertices.data(), GL_STATIC_DRAW);
    }
    void draw() const {
        glUseProgram(m_program);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, (const void*)0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_vertices.size() / 4));
    }
    // Gives the GL objects back; the driver's caches must then be told what
    // changed behind them.
    void release() {
        if (!m_program)
            return;
        glDisableVertexAttribArray(1);
        glDeleteBuffers(1, &m_buffer);
        glDeleteProgram(m_program);
        glDeleteShader(m_stages[0]);
        glDeleteShader(m_stages[1]);
        m_program = 0;
    }
    GLuint buffer() const { return m_buffer; }

private:
    float m_screenW, m_screenH;
    float m_pixelOffset;
    GLuint m_stages[2] = {0, 0};
    GLuint m_program = 0;
    GLuint m_buffer = 0;
    std::vector<float> m_vertices;
};

} // namespace kvtest

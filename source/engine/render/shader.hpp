#pragma once
// One OpenGL program built from a vertex and a fragment source, with typed
// uniform setters, and the GLSL of the engine's three programs.

#include <cstdint>
#include <string>

#include "svmath/linalg.hpp"

namespace ov {

class Shader {
public:
    // Compiles both stages and links them. A stage or program that fails is a
    // fatal log entry under "Engine::Shader" with its info log; an info log
    // after success is a warning.
    Shader(const std::string& vertexSource, const std::string& fragmentSource);
    // Detaches and deletes the shaders and the program (needs the context).
    virtual ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    virtual void use();
    virtual std::int32_t getUniformLocation(const std::string& name);
    virtual void setUniform(std::int32_t location, bool value);
    virtual void setUniform(std::int32_t location, int value);
    virtual void setUniform(std::int32_t location, float value);
    virtual void setUniform(std::int32_t location, svmath::vec2 value);
    virtual void setUniform(std::int32_t location, svmath::vec3 value);
    virtual void setUniform(std::int32_t location, svmath::vec4 value);
    // Row-major engine matrices go up with the transpose flag set.
    virtual void setUniform(std::int32_t location, const svmath::mat4& value);

    std::uint32_t program() const { return program_; }

private:
    std::uint32_t program_ = 0;
    std::uint32_t fragmentShader_ = 0;
    std::uint32_t vertexShader_ = 0;
};

// The vertex stage shared by the sprite batch and the fonts: positions in
// logical units, texture coordinates in texels, a colour per vertex.
extern const char* const texturedVertexSource;
// Sprite batch: the texel (coordinates normalised by the texture size) times
// the vertex colour.
extern const char* const spriteFragmentSource;
// Fonts: the red channel as white premultiplied coverage, tinted.
extern const char* const fontFragmentSource;
// Particles: point sprites sized by the "size" uniform times their scale.
extern const char* const particleVertexSource;
extern const char* const particleFragmentSource;

}  // namespace ov

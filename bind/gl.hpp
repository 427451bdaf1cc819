#pragma once
// OpenGL (3.3 core and later), loaded at run time. Include this header in
// place of any GL header; every function of the lists is a pointer that
// loadOpenGL fills in for the current context, and a macro maps the plain
// name onto it. Never include <GL/gl.h> or SDL_opengl.h beside it.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <array>
#include <span>

#include "bind/loader.hpp"

// Every OpenGL function the project calls; a missing one makes the library
// unusable. A function added here also gets its name macro at the end of
// this header.
#define BIND_OPENGL_FUNCTIONS(X)                                                                    \
    /* information and errors */                                                                   \
    X(glGetString) X(glGetStringi) X(glGetIntegerv) X(glGetFloatv) X(glGetBooleanv) X(glGetError)  \
    X(glIsEnabled) X(glHint) X(glFlush) X(glFinish)                                                \
    /* fixed state */                                                                              \
    X(glEnable) X(glDisable) X(glEnablei) X(glDisablei) X(glViewport) X(glScissor)                 \
    X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glBlendFunc)                    \
    X(glBlendFuncSeparate) X(glBlendEquation) X(glBlendEquationSeparate) X(glBlendColor)           \
    X(glDepthFunc) X(glDepthMask) X(glCullFace) X(glFrontFace) X(glColorMask) X(glStencilFunc)     \
    X(glStencilMask) X(glStencilOp) X(glLineWidth) X(glPointSize) X(glPolygonMode)                 \
    X(glPixelStorei) X(glReadPixels)                                                               \
    /* textures */                                                                                 \
    X(glGenTextures) X(glDeleteTextures) X(glIsTexture) X(glBindTexture) X(glActiveTexture)        \
    X(glTexImage2D) X(glTexSubImage2D) X(glCopyTexSubImage2D) X(glTexParameteri)                   \
    X(glTexParameterf) X(glTexParameteriv) X(glTexParameterfv) X(glGetTexParameteriv)              \
    X(glGetTexParameterfv)                                                                         \
    X(glGetTexLevelParameteriv) X(glGetTexImage) X(glGenerateMipmap)                               \
    /* buffers and vertex arrays */                                                                \
    X(glGenBuffers) X(glDeleteBuffers) X(glIsBuffer) X(glBindBuffer) X(glBufferData)               \
    X(glBufferSubData) X(glGetBufferSubData) X(glMapBufferRange) X(glUnmapBuffer)                  \
    X(glGetBufferParameteriv) X(glGenVertexArrays) X(glDeleteVertexArrays) X(glBindVertexArray)    \
    X(glIsVertexArray) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray)                  \
    X(glVertexAttribPointer) X(glVertexAttribIPointer) X(glVertexAttribDivisor)                    \
    X(glVertexAttrib4f) X(glGetVertexAttribiv)                                                     \
    /* drawing */                                                                                  \
    X(glDrawArrays) X(glDrawElements) X(glDrawArraysInstanced) X(glDrawElementsInstanced)          \
    X(glDrawBuffer) X(glDrawBuffers) X(glReadBuffer)                                               \
    /* framebuffers and renderbuffers */                                                           \
    X(glGenFramebuffers) X(glDeleteFramebuffers) X(glIsFramebuffer) X(glBindFramebuffer)           \
    X(glFramebufferTexture) X(glFramebufferTexture2D) X(glFramebufferRenderbuffer)                 \
    X(glCheckFramebufferStatus) X(glBlitFramebuffer) X(glGenRenderbuffers)                         \
    X(glDeleteRenderbuffers) X(glBindRenderbuffer) X(glRenderbufferStorage)                        \
    X(glRenderbufferStorageMultisample) X(glGetFramebufferAttachmentParameteriv)                   \
    /* shaders and programs */                                                                     \
    X(glCreateShader) X(glDeleteShader) X(glIsShader) X(glShaderSource) X(glCompileShader)         \
    X(glGetShaderiv) X(glGetShaderInfoLog) X(glCreateProgram) X(glDeleteProgram) X(glIsProgram)    \
    X(glAttachShader) X(glDetachShader) X(glLinkProgram) X(glValidateProgram) X(glGetProgramiv)    \
    X(glGetProgramInfoLog) X(glUseProgram) X(glGetUniformLocation) X(glGetAttribLocation)          \
    X(glBindAttribLocation) X(glBindFragDataLocation) X(glGetActiveUniform) X(glGetUniformfv)      \
    X(glGetUniformiv) X(glUniform1i) X(glUniform2i) X(glUniform1f) X(glUniform2f) X(glUniform3f)   \
    X(glUniform4f) X(glUniform1iv) X(glUniform1fv) X(glUniform2fv) X(glUniform3fv)                 \
    X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv)

// Functions of extensions that a caller tests for before use: resolved when
// the driver has them, null otherwise; their absence never makes the library
// unusable.
#define BIND_OPENGL_OPTIONAL_FUNCTIONS(X) X(glBlendBarrierKHR) X(glDebugMessageCallback)

BIND_OPENGL_FUNCTIONS(BIND_DECLARE)
BIND_OPENGL_OPTIONAL_FUNCTIONS(BIND_DECLARE)

namespace bind {

// The file names tried by default, in order: the Linux soname, the
// development link, then the names of the macOS builds.
inline constexpr std::array<const char*, 5> openglLibraryNames = {
    "libGL.so.1",
    "libGL.so",
    "../Frameworks/OpenGL.framework/OpenGL",
    "/Library/Frameworks/OpenGL.framework/OpenGL",
    "/System/Library/Frameworks/OpenGL.framework/OpenGL",
};

// The oldest version the project's shaders (GLSL 330) run on.
inline constexpr int openglMinimumMajor = 3;
inline constexpr int openglMinimumMinor = 3;

// Opens the first name that loads (NotFound when none does; BadLibrary when
// it is not an OpenGL library), then, with SDL2 loaded and a context current
// (else NoContext), resolves every function through SDL_GL_GetProcAddress and
// the library itself. A missing function or a context version below 3.3 is
// BadLibrary.
LoadResult loadOpenGL(std::span<const char* const> names = openglLibraryNames);

// True once a call of loadOpenGL has returned Loaded.
bool isOpenGLLoaded();

// Reads "major.minor" from the start of a GL_VERSION text; false when the
// text is null, has no version or names OpenGL ES.
bool parseGLVersion(const char* text, int& major, int& minor);

}  // namespace bind

#ifndef BIND_OPENGL_IMPLEMENTATION
#define glGetString bind_glGetString
#define glGetStringi bind_glGetStringi
#define glGetIntegerv bind_glGetIntegerv
#define glGetFloatv bind_glGetFloatv
#define glGetBooleanv bind_glGetBooleanv
#define glGetError bind_glGetError
#define glIsEnabled bind_glIsEnabled
#define glHint bind_glHint
#define glFlush bind_glFlush
#define glFinish bind_glFinish
#define glEnable bind_glEnable
#define glDisable bind_glDisable
#define glEnablei bind_glEnablei
#define glDisablei bind_glDisablei
#define glViewport bind_glViewport
#define glScissor bind_glScissor
#define glClear bind_glClear
#define glClearColor bind_glClearColor
#define glClearDepth bind_glClearDepth
#define glClearStencil bind_glClearStencil
#define glBlendFunc bind_glBlendFunc
#define glBlendFuncSeparate bind_glBlendFuncSeparate
#define glBlendEquation bind_glBlendEquation
#define glBlendEquationSeparate bind_glBlendEquationSeparate
#define glBlendColor bind_glBlendColor
#define glDepthFunc bind_glDepthFunc
#define glDepthMask bind_glDepthMask
#define glCullFace bind_glCullFace
#define glFrontFace bind_glFrontFace
#define glColorMask bind_glColorMask
#define glStencilFunc bind_glStencilFunc
#define glStencilMask bind_glStencilMask
#define glStencilOp bind_glStencilOp
#define glLineWidth bind_glLineWidth
#define glPointSize bind_glPointSize
#define glPolygonMode bind_glPolygonMode
#define glPixelStorei bind_glPixelStorei
#define glReadPixels bind_glReadPixels
#define glGenTextures bind_glGenTextures
#define glDeleteTextures bind_glDeleteTextures
#define glIsTexture bind_glIsTexture
#define glBindTexture bind_glBindTexture
#define glActiveTexture bind_glActiveTexture
#define glTexImage2D bind_glTexImage2D
#define glTexSubImage2D bind_glTexSubImage2D
#define glCopyTexSubImage2D bind_glCopyTexSubImage2D
#define glTexParameteri bind_glTexParameteri
#define glTexParameterf bind_glTexParameterf
#define glTexParameteriv bind_glTexParameteriv
#define glTexParameterfv bind_glTexParameterfv
#define glGetTexParameteriv bind_glGetTexParameteriv
#define glGetTexParameterfv bind_glGetTexParameterfv
#define glGetTexLevelParameteriv bind_glGetTexLevelParameteriv
#define glGetTexImage bind_glGetTexImage
#define glGenerateMipmap bind_glGenerateMipmap
#define glGenBuffers bind_glGenBuffers
#define glDeleteBuffers bind_glDeleteBuffers
#define glIsBuffer bind_glIsBuffer
#define glBindBuffer bind_glBindBuffer
#define glBufferData bind_glBufferData
#define glBufferSubData bind_glBufferSubData
#define glGetBufferSubData bind_glGetBufferSubData
#define glMapBufferRange bind_glMapBufferRange
#define glUnmapBuffer bind_glUnmapBuffer
#define glGetBufferParameteriv bind_glGetBufferParameteriv
#define glGenVertexArrays bind_glGenVertexArrays
#define glDeleteVertexArrays bind_glDeleteVertexArrays
#define glBindVertexArray bind_glBindVertexArray
#define glIsVertexArray bind_glIsVertexArray
#define glEnableVertexAttribArray bind_glEnableVertexAttribArray
#define glDisableVertexAttribArray bind_glDisableVertexAttribArray
#define glVertexAttribPointer bind_glVertexAttribPointer
#define glVertexAttribIPointer bind_glVertexAttribIPointer
#define glVertexAttribDivisor bind_glVertexAttribDivisor
#define glVertexAttrib4f bind_glVertexAttrib4f
#define glGetVertexAttribiv bind_glGetVertexAttribiv
#define glDrawArrays bind_glDrawArrays
#define glDrawElements bind_glDrawElements
#define glDrawArraysInstanced bind_glDrawArraysInstanced
#define glDrawElementsInstanced bind_glDrawElementsInstanced
#define glDrawBuffer bind_glDrawBuffer
#define glDrawBuffers bind_glDrawBuffers
#define glReadBuffer bind_glReadBuffer
#define glGenFramebuffers bind_glGenFramebuffers
#define glDeleteFramebuffers bind_glDeleteFramebuffers
#define glIsFramebuffer bind_glIsFramebuffer
#define glBindFramebuffer bind_glBindFramebuffer
#define glFramebufferTexture bind_glFramebufferTexture
#define glFramebufferTexture2D bind_glFramebufferTexture2D
#define glFramebufferRenderbuffer bind_glFramebufferRenderbuffer
#define glCheckFramebufferStatus bind_glCheckFramebufferStatus
#define glBlitFramebuffer bind_glBlitFramebuffer
#define glGenRenderbuffers bind_glGenRenderbuffers
#define glDeleteRenderbuffers bind_glDeleteRenderbuffers
#define glBindRenderbuffer bind_glBindRenderbuffer
#define glRenderbufferStorage bind_glRenderbufferStorage
#define glRenderbufferStorageMultisample bind_glRenderbufferStorageMultisample
#define glGetFramebufferAttachmentParameteriv bind_glGetFramebufferAttachmentParameteriv
#define glCreateShader bind_glCreateShader
#define glDeleteShader bind_glDeleteShader
#define glIsShader bind_glIsShader
#define glShaderSource bind_glShaderSource
#define glCompileShader bind_glCompileShader
#define glGetShaderiv bind_glGetShaderiv
#define glGetShaderInfoLog bind_glGetShaderInfoLog
#define glCreateProgram bind_glCreateProgram
#define glDeleteProgram bind_glDeleteProgram
#define glIsProgram bind_glIsProgram
#define glAttachShader bind_glAttachShader
#define glDetachShader bind_glDetachShader
#define glLinkProgram bind_glLinkProgram
#define glValidateProgram bind_glValidateProgram
#define glGetProgramiv bind_glGetProgramiv
#define glGetProgramInfoLog bind_glGetProgramInfoLog
#define glUseProgram bind_glUseProgram
#define glGetUniformLocation bind_glGetUniformLocation
#define glGetAttribLocation bind_glGetAttribLocation
#define glBindAttribLocation bind_glBindAttribLocation
#define glBindFragDataLocation bind_glBindFragDataLocation
#define glGetActiveUniform bind_glGetActiveUniform
#define glGetUniformfv bind_glGetUniformfv
#define glGetUniformiv bind_glGetUniformiv
#define glUniform1i bind_glUniform1i
#define glUniform2i bind_glUniform2i
#define glUniform1f bind_glUniform1f
#define glUniform2f bind_glUniform2f
#define glUniform3f bind_glUniform3f
#define glUniform4f bind_glUniform4f
#define glUniform1iv bind_glUniform1iv
#define glUniform1fv bind_glUniform1fv
#define glUniform2fv bind_glUniform2fv
#define glUniform3fv bind_glUniform3fv
#define glUniform4fv bind_glUniform4fv
#define glUniformMatrix3fv bind_glUniformMatrix3fv
#define glUniformMatrix4fv bind_glUniformMatrix4fv
#define glBlendBarrierKHR bind_glBlendBarrierKHR
#define glDebugMessageCallback bind_glDebugMessageCallback
#endif

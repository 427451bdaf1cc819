/*
 * Draws a mesh as a stencil shape for other nodes to be masked by. The normal draw pass only
 * forwards to the children, while renderMask draws the mesh itself between svBeginMaskShape and
 * svEndMaskShape. svInitMask has to run first, as it creates the shader program that all masks
 * share.
 */
#include "suvela2d/core/nodes/mask.hpp"

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "suvela2d/core/module_state.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/render.hpp"
#include "suvela2d/core/shader.hpp"

namespace sv {

namespace {

struct MaskProgram {
    // Must stay the first member: members are initialised in declaration order, and the two
    // locations below are queried from it.
    Shader shader{maskVertexSource, maskFragmentSource};
    std::int32_t offset = shader.getUniformLocation("offset");
    std::int32_t mvp = shader.getUniformLocation("mvp");
};

// Made by svInitMask and never destroyed.
MaskProgram* maskShader = nullptr;

}  // namespace

void svInitMask() {
    svRegisterNodeType<Mask>();
    if (!maskShader) maskShader = new MaskProgram();
}

void Mask::draw() {
    if (!enabled) return;
    for (const auto& child : children()) child->draw();
}

void Mask::renderMask(bool dodge) {
    svBeginMaskShape(dodge);
    drawSelf();
    svEndMaskShape();
}

void Mask::drawSelf() {
    const Shader& s = detail::initialised(maskShader).shader;
    svcDrawableBindVAO();
    s.use();
    s.setUniform(maskShader->offset, data.origin);
    const Puppet* owner = puppet();
    const svmath::mat4 model = getDynamicMatrix();
    // Applied from right to left: the node's matrix, then the puppet's transform if there is a
    // puppet, then the camera.
    s.setUniform(maskShader->mvp,
                 owner ? svCameraMatrix() * owner->transform.matrix() * model : svCameraMatrix() * model);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    bindIndex();
    glDisableVertexAttribArray(0);
}

}  // namespace sv

/*
 * Simulates particles on the CPU and draws each as one GL point. Spawning and stepping both change
 * slots in the pool and then compact it, which leaves the living particles at the front, sorted by
 * remaining lifetime, with matching vertex records. The particle system copies those records to
 * its own GL buffer after each change and draws as many points as are alive. The vertex array,
 * default shader and default camera are shared, so initParticleSystem must run before a system is
 * constructed.
 */
#include "engine/render/particles.hpp"

#include <algorithm>
#include <string_view>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture/texture.hpp"

namespace ov {

namespace particlesystem {
std::uint32_t vao = 0;
Shader* particleShader = nullptr;
Camera2D* baseCamera = nullptr;
std::int32_t vp = -1;
std::int32_t vsize = -1;
bool pointSpriteState = false;
}  // namespace particlesystem

using namespace particlesystem;
using svmath::vec2;

namespace {

// Not in the core headers: the compatibility profile's point-sprite switch.
constexpr GLenum pointSpriteEnum = 0x8861;

// The upper bound rejects infinity, which ageing could never bring down to zero.
bool isLiving(float lifetime) {
    // False for NaN as well.
    return lifetime > 0.0f && lifetime <= std::numeric_limits<float>::max();
}

// Whether the current context is a compatibility profile, where point sprites
// are a state that must be switched on.
bool contextTakesPointSprite() {
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    if (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) return true;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // Extensions are read one by one because a core profile does not offer the single combined
    // string. A null name is skipped, as a string_view cannot be built from it.
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name && std::string_view(reinterpret_cast<const char*>(name)) == "GL_ARB_compatibility")
            return true;
    }
    return false;
}

}  // namespace

ParticlePool::ParticlePool(ParticleCallback spawnCallback, ParticleCallback updateCallback)
    : particles_(new Particle[capacity]),
      scratch_(new Particle[capacity]),
      records_(new RParticle[capacity]()),
      updateCallback_(std::move(updateCallback)),
      spawnCallback_(std::move(spawnCallback)) {
    // A fresh Particle has a NaN lifetime; zero gives unused slots the same dead mark that compact
    // and killParticles write.
    for (std::size_t i = 0; i < capacity; ++i) particles_[i].lifetime = scratch_[i].lifetime = 0.0f;
}

void ParticlePool::spawnParticles(vec2 position, std::uint64_t count) {
    // alive_ does not exceed the capacity, so this cannot wrap. With 9,990 alive and a count of
    // 25, room is 10 and the other 15 are dropped.
    const std::uint64_t room = capacity - alive_;
    const std::size_t n = static_cast<std::size_t>(std::min(count, room));
    std::size_t i = 0;
    try {
        for (; i < n; ++i) {
            Particle p;
            p.position = position;
            p.scale = 1.0f;
            p.lifetime = lifetime;
            if (spawnCallback_) spawnCallback_(p);
            // Stored only after the callback has returned, so a particle whose callback throws
            // leaves no trace. If the third of five throws, i is 2 and the first two are kept.
            particles_[alive_ + i] = p;
        }
    } catch (...) {
        compact(alive_ + i);  // keep the ones made so far
        throw;
    }
    compact(alive_ + n);
}

// The callback sees the lifetime and position after this step, and also runs for a particle whose
// time has just run out. As the dead are removed only afterwards, it can end a particle by setting
// the lifetime to 0 or prolong it by raising it. A lifetime of 1.0 left alone gives 0.008 after 62
// steps and ends on the 63rd.
void ParticlePool::stepParticles() {
    const std::size_t n = alive_;
    try {
        for (std::size_t i = 0; i < n; ++i) {
            Particle& p = particles_[i];
            p.lifetime = static_cast<float>(static_cast<double>(p.lifetime) - step);
            p.position = p.position + p.velocity;
            if (updateCallback_) updateCallback_(p);
        }
    } catch (...) {
        // The particles before the failing one have already aged and may have expired, so the pool
        // is put in order before the exception goes on.
        compact(n);
        throw;
    }
    if (n != 0) compact(n);
}

void ParticlePool::compact(std::size_t candidates) {
    Particle* p = particles_.get();
    // The living to the front, in their order; the vacated slots are marked
    // dead so that nothing behind alive looks alive.
    std::size_t living = 0;
    for (std::size_t r = 0; r < candidates; ++r) {
        if (!isLiving(p[r].lifetime)) continue;
        if (r != living) p[living] = p[r];
        ++living;
    }
    for (std::size_t r = living; r < candidates; ++r) p[r].lifetime = 0.0f;
    // Longest-living first. All particles age alike, so the order of the
    // last compaction still holds for those that were alive then; usually
    // only the new ones behind them are out of order: they are sorted alone
    // and merged in.
    const auto longerFirst = [](const Particle& a, const Particle& b) { return a.lifetime > b.lifetime; };
    Particle* sortedEnd = std::is_sorted_until(p, p + living, longerFirst);
    if (sortedEnd != p + living) {
        std::sort(sortedEnd, p + living, longerFirst);
        // std::merge cannot write over its inputs, hence the second buffer. With 0.9 and 0.5 in
        // order and a new 1.0 behind them, the sorted part ends after 0.5 and the merge yields
        // 1.0, 0.9, 0.5. On equal lifetimes the earlier part goes first.
        std::merge(p, sortedEnd, sortedEnd, p + living, scratch_.get(), longerFirst);
        // The buffers change roles. The new pool still holds copies of the
        // particles it had when it last was the pool; behind the living ones
        // they must read as dead.
        const std::size_t stale = scratchLiving_;
        std::swap(particles_, scratch_);
        // The former pool, now the scratch buffer, still has that many living particles at its
        // front; the next swap uses this count to clear leftovers.
        scratchLiving_ = living;
        p = particles_.get();
        for (std::size_t r = living; r < stale; ++r) p[r].lifetime = 0.0f;
    }
    alive_ = living;
    RParticle* out = records_.get();
    // Records past the living ones keep old values, so readers must stop at the alive count.
    for (std::size_t i = 0; i < living; ++i) out[i] = RParticle{p[i].position, p[i].color, p[i].scale};
}

void ParticlePool::killParticles() {
    for (std::size_t i = 0; i < capacity; ++i) particles_[i].lifetime = 0.0f;
    alive_ = 0;
}

ParticleSystem::ParticleSystem(std::shared_ptr<Texture> texture, ParticleCallback spawnCallback,
                               ParticleCallback updateCallback)
    : ParticlePool(std::move(spawnCallback), std::move(updateCallback)), texture_(std::move(texture)) {
    // All checks come before the GL buffer is made, because the destructor does not run when a
    // constructor throws and the buffer would be left behind.
    if (!texture_) throw bind::Exception("A particle system needs a texture");
    if (texture_->width() != texture_->height())
        throw bind::Exception("Textures are not equally sized on both axies");
    size_ = texture_->width();
    if (!particleShader)
        throw bind::Exception("Particle systems are not set up: initParticleSystem has not run");
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Reserves room for the full capacity, 10,000 x 28 = 280,000 bytes, so that upload can replace
    // the front part without ever growing the buffer.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * sizeof(RParticle)), records(),
                 GL_DYNAMIC_DRAW);
}

ParticleSystem::~ParticleSystem() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
}

void ParticleSystem::upload() {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(aliveCount() * sizeof(RParticle)),
                    records());
}

void ParticleSystem::update() {
    stepParticles();
    upload();
}

void ParticleSystem::spawn(vec2 position, std::uint64_t count) {
    spawnParticles(position, count);
    upload();
}

// No upload is needed, since draw returns early when nobody is alive.
void ParticleSystem::killAllParticles() { killParticles(); }

void ParticleSystem::draw(Shader* shader, Camera2D* camera) {
    const std::uint64_t n = aliveCount();
    if (n == 0) return;
    if (!shader) shader = particleShader;
    if (!camera) camera = baseCamera;

    glDisable(GL_DEPTH_TEST);
    if (pointSpriteState) glEnable(pointSpriteEnum);
    glEnable(GL_PROGRAM_POINT_SIZE);

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    constexpr GLsizei stride = sizeof(RParticle);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // The pointers are set for every draw because all systems share one vertex array, while each
    // has its own buffer.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(RParticle, position)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(RParticle, color)));
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(RParticle, scale)));

    shader->use();
    shader->setUniform(vp, camera->matrix());
    shader->setUniform(vsize, static_cast<float>(size_));
    texture_->bind(0);

    // With depth testing off, later points cover earlier ones, so the particles closest to their
    // end lie on top.
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));

    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisable(GL_PROGRAM_POINT_SIZE);
    if (pointSpriteState) glDisable(pointSpriteEnum);
    glEnable(GL_DEPTH_TEST);
}

// A repeated call keeps the existing objects and only looks up the uniforms and checks the context
// again.
void initParticleSystem() {
    if (!vao) glGenVertexArrays(1, &vao);
    if (!particleShader) particleShader = new Shader(particleVertexSource, particleFragmentSource);
    if (!baseCamera) baseCamera = new Camera2D();
    vp = particleShader->getUniformLocation("vp");
    vsize = particleShader->getUniformLocation("size");
    pointSpriteState = contextTakesPointSprite();
}

}  // namespace ov

#pragma once
// Particle systems: up to 10,000 textured point sprites per system, shaped by
// a spawn and an update callback. ParticlePool holds the simulation (spawns,
// fixed steps, compaction, render records) and needs no GL; ParticleSystem
// adds the sprite texture, the GL buffer the records go to and the draw.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

#include "svmath/linalg.hpp"

namespace ov {

class Camera2D;
class Shader;
class Texture;

// One particle. Everything but the scale starts as NaN: a spawn callback
// gives the particle its velocity and colour.
struct Particle {
    svmath::vec2 position = svmath::vec2(std::numeric_limits<float>::quiet_NaN());
    svmath::vec2 velocity = svmath::vec2(std::numeric_limits<float>::quiet_NaN());
    float scale = 1.0f;
    svmath::vec4 color = svmath::vec4(std::numeric_limits<float>::quiet_NaN());
    // Seconds left; the particle lives while this is positive and finite.
    float lifetime = std::numeric_limits<float>::quiet_NaN();
};

// The vertex of one particle as the GPU reads it: 28 bytes, no padding.
struct RParticle {
    svmath::vec2 position;
    svmath::vec4 color;
    float scale;
};
static_assert(std::is_standard_layout_v<RParticle>);
static_assert(sizeof(RParticle) == 28);
static_assert(offsetof(RParticle, position) == 0);
static_assert(offsetof(RParticle, color) == 8);
static_assert(offsetof(RParticle, scale) == 24);

using ParticleCallback = std::function<void(Particle&)>;

// The simulation of one particle system. The first alive() particles are the
// living ones and records()[0, alive()) their vertices, in the same order.
// A missing callback does nothing.
class ParticlePool {
public:
    static constexpr std::size_t capacity = 10000;
    // Each update is one step of this many seconds, whatever time has passed.
    static constexpr double step = 0.016;

    ParticlePool(ParticleCallback spawnCallback, ParticleCallback updateCallback);
    virtual ~ParticlePool() = default;
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    std::uint64_t aliveCount() const { return alive_; }
    // The whole pool, the living first; valid until the next spawn or step.
    const Particle* particles() const { return particles_.get(); }
    const RParticle* records() const { return records_.get(); }

    // Adds up to `count` particles at `position` with the pool's lifetime
    // (those beyond the capacity are dropped), runs the spawn callback on
    // each, then compacts.
    void spawnParticles(svmath::vec2 position, std::uint64_t count);
    // One step: every living particle ages by `step` seconds, moves by its
    // velocity and goes through the update callback; then compaction.
    void stepParticles();
    // Every lifetime 0, nobody alive.
    void killParticles();

    // The lifetime a new particle gets before its spawn callback runs.
    float lifetime = 1.0f;

private:
    // Compaction of the first `candidates` slots (the only ones that can
    // hold living particles): the living ones move to the front,
    // longest-living first, and their render records are rewritten. A
    // particle whose lifetime is not positive and finite (0, negative, NaN,
    // infinite) is dead, whatever the others' lifetimes.
    void compact(std::size_t candidates);

    std::unique_ptr<Particle[]> particles_;
    // The target of compaction's merge; it then becomes the pool. Only its
    // first scratchLiving_ slots may hold particles that look alive.
    std::unique_ptr<Particle[]> scratch_;
    std::size_t scratchLiving_ = 0;
    std::unique_ptr<RParticle[]> records_;
    std::uint64_t alive_ = 0;
    ParticleCallback updateCallback_;
    ParticleCallback spawnCallback_;
};

// A particle pool drawn as point sprites of a square texture. A point is
// size() x its scale pixels wide. The GL buffer holds the records of the
// living particles after every spawn and update.
class ParticleSystem : public ParticlePool {
public:
    // Throws "Textures are not equally sized on both axies" for a texture
    // that is not square. Needs initParticleSystem to have run.
    ParticleSystem(std::shared_ptr<Texture> texture, ParticleCallback spawnCallback,
                   ParticleCallback updateCallback);
    // Releases the GL buffer (needs the context).
    ~ParticleSystem() override;

    virtual std::uint64_t alive() const { return aliveCount(); }
    // One step of the simulation, then the records go to the GL buffer.
    virtual void update();
    // Draws the living particles as point sprites: depth testing off for the
    // draw, blending as the caller set it. A null shader is particleShader
    // (its uniform locations are used for any shader), a null camera
    // baseCamera.
    virtual void draw(Shader* shader = nullptr, Camera2D* camera = nullptr);
    // Spawns, then the records go to the GL buffer.
    virtual void spawn(svmath::vec2 position, std::uint64_t count);
    // Nobody alive; the GL buffer keeps its contents.
    virtual void killAllParticles();

    std::int32_t size() const { return size_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }

private:
    void upload();

    std::uint32_t vbo_ = 0;
    std::shared_ptr<Texture> texture_;
    std::int32_t size_ = 0;
};

// Shared by every particle system; made by initParticleSystem and kept until
// the process ends.
namespace particlesystem {
extern std::uint32_t vao;
extern Shader* particleShader;
extern Camera2D* baseCamera;
extern std::int32_t vp;     // "vp" in particleShader
extern std::int32_t vsize;  // "size" in particleShader
// Whether the context takes GL_POINT_SPRITE (a compatibility profile); in a
// core profile point sprites are always on and the enum is an error.
extern bool pointSpriteState;
}  // namespace particlesystem

// Creates the shared vertex array, particleShader and baseCamera and looks up
// the uniforms. Part of initRender; needs a current context.
void initParticleSystem();

}  // namespace ov

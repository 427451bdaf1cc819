// The particle simulation without GL: lifetimes over fixed steps, the pool's
// capacity, which lifetimes count as living, the order after compaction and
// the render records that follow it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/render/particles.hpp"

namespace {

using ov::Particle;
using ov::ParticlePool;
using ov::RParticle;
using svmath::vec2;
using svmath::vec4;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Gives every new particle a velocity and an id in its red channel.
struct Numbering {
    int next = 0;
    void operator()(Particle& p) {
        p.velocity = vec2(1, -2);
        p.color = vec4(static_cast<float>(next++), 0, 0, 1);
    }
};

std::vector<int> recordIds(const ParticlePool& pool) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < pool.aliveCount(); ++i) ids.push_back(static_cast<int>(pool.records()[i].color.x));
    return ids;
}

// The records always describe the living particles, index for index.
void expectRecordsMatch(const ParticlePool& pool) {
    for (std::size_t i = 0; i < pool.aliveCount(); ++i) {
        const Particle& p = pool.particles()[i];
        const RParticle& r = pool.records()[i];
        // Bit for bit: a callback may leave NaN components.
        EXPECT_EQ(std::memcmp(&r.position, &p.position, sizeof r.position), 0) << i;
        EXPECT_EQ(std::memcmp(&r.color, &p.color, sizeof r.color), 0) << i;
        EXPECT_EQ(std::memcmp(&r.scale, &p.scale, sizeof r.scale), 0) << i;
    }
}

TEST(Particles, DefaultLifetimeLastsSixtyTwoSteps) {
    ParticlePool pool(Numbering{}, nullptr);
    pool.spawnParticles(vec2(10, 20), 5);
    ASSERT_EQ(pool.aliveCount(), 5u);
    EXPECT_EQ(pool.particles()[0].lifetime, 1.0f);
    EXPECT_EQ(pool.particles()[0].scale, 1.0f);
    EXPECT_EQ(pool.particles()[0].position, vec2(10, 20));

    // Each step subtracts 0.016 in double and rounds to float.
    float expected = 1.0f;
    for (int i = 0; i < 62; ++i) {
        pool.stepParticles();
        expected = static_cast<float>(static_cast<double>(expected) - 0.016);
    }
    ASSERT_EQ(pool.aliveCount(), 5u);
    EXPECT_EQ(pool.particles()[0].lifetime, expected);
    EXPECT_NEAR(pool.particles()[0].lifetime, 0.008f, 1e-5f);
    EXPECT_EQ(pool.particles()[0].position, vec2(10 + 62, 20 - 124));
    pool.stepParticles();
    EXPECT_EQ(pool.aliveCount(), 0u);
}

TEST(Particles, SpawnsBeyondTheCapacityAreDropped) {
    int calls = 0;
    ParticlePool pool([&](Particle&) { ++calls; }, nullptr);
    pool.spawnParticles(vec2(0, 0), 20000);
    EXPECT_EQ(pool.aliveCount(), ParticlePool::capacity);
    EXPECT_EQ(calls, 10000);
    pool.spawnParticles(vec2(0, 0), 1);
    EXPECT_EQ(calls, 10000);
    // Slots freed by deaths are reused.
    for (int i = 0; i < 63; ++i) pool.stepParticles();
    EXPECT_EQ(pool.aliveCount(), 0u);
    pool.lifetime = 2.0f;
    pool.spawnParticles(vec2(0, 0), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(pool.aliveCount(), ParticlePool::capacity);
    EXPECT_EQ(pool.particles()[9999].lifetime, 2.0f);
}

TEST(Particles, OnlyPositiveFiniteLifetimesLive) {
    // One particle per lifetime, spawned in this order; the living ones
    // (1.0 and 0.5) survive whatever dead ones sit among them.
    const float lifetimes[] = {1.0f, nan, inf, -nan, 0.0f, -0.0f, 0.5f, -inf, -0.25f, 1e-30f};
    std::size_t next = 0;
    ParticlePool pool(
        [&](Particle& p) {
            p.color = vec4(static_cast<float>(next), 0, 0, 1);
            p.lifetime = lifetimes[next++];
        },
        nullptr);
    pool.spawnParticles(vec2(0, 0), std::size(lifetimes));
    EXPECT_EQ(recordIds(pool), (std::vector<int>{0, 6, 9}));  // longest first
    expectRecordsMatch(pool);
    // Nothing behind the living ones looks alive.
    for (std::size_t i = pool.aliveCount(); i < ParticlePool::capacity; ++i)
        ASSERT_FALSE(pool.particles()[i].lifetime > 0 && std::isfinite(pool.particles()[i].lifetime)) << i;
}

TEST(Particles, NonFiniteLifetimeFromTheUpdateKillsOnlyThatParticle) {
    for (float dead : {nan, inf, -inf}) {
        ParticlePool pool(Numbering{}, [&](Particle& p) {
            if (p.color.x == 3 || p.color.x == 7) p.lifetime = dead;
        });
        pool.spawnParticles(vec2(0, 0), 10);
        pool.stepParticles();
        EXPECT_EQ(pool.aliveCount(), 8u) << dead;
        auto ids = recordIds(pool);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9})) << dead;
        pool.stepParticles();  // the rest go on living
        EXPECT_EQ(pool.aliveCount(), 8u) << dead;
    }
}

TEST(Particles, RecordsFollowCompaction) {
    // Particles with lifetimes 0.5, 1.0, 0.01, 0.75 in spawn order; one step
    // kills the third.
    const float lifetimes[] = {0.5f, 1.0f, 0.01f, 0.75f};
    int next = 0;
    ParticlePool pool(
        [&](Particle& p) {
            p.velocity = vec2(static_cast<float>(next), 0);
            p.color = vec4(static_cast<float>(next), 0.5f, 0.25f, 1);
            p.scale = 2.0f + static_cast<float>(next);
            p.lifetime = lifetimes[next++];
        },
        [](Particle& p) { p.scale *= 2; });
    pool.spawnParticles(vec2(100, 50), 4);
    EXPECT_EQ(recordIds(pool), (std::vector<int>{1, 3, 0, 2}));
    expectRecordsMatch(pool);

    pool.stepParticles();
    // The one that just died is gone from the records; the others moved and
    // carry what the update callback gave them.
    ASSERT_EQ(recordIds(pool), (std::vector<int>{1, 3, 0}));
    expectRecordsMatch(pool);
    EXPECT_EQ(pool.records()[0].position, vec2(101, 50));
    EXPECT_EQ(pool.records()[1].scale, 10.0f);
    EXPECT_EQ(pool.records()[2].color, vec4(0, 0.5f, 0.25f, 1));
}

TEST(Particles, LaterSpawnsWithLongerLifetimesComeFirst) {
    ParticlePool pool(Numbering{}, nullptr);
    pool.spawnParticles(vec2(0, 0), 3);
    for (int i = 0; i < 10; ++i) pool.stepParticles();
    pool.spawnParticles(vec2(0, 0), 2);
    EXPECT_EQ(pool.aliveCount(), 5u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(pool.particles()[i].lifetime, 1.0f);
    EXPECT_LT(pool.particles()[2].lifetime, 1.0f);
    expectRecordsMatch(pool);
}

TEST(Particles, ChurnKeepsThePoolOrdered) {
    // Seeded rounds of random lifetimes, some set by the update callback:
    // after every spawn and step the living come first, longest first, the
    // records match them and nothing behind them looks alive.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> life(0.0f, 0.3f);
    std::bernoulli_distribution reshuffle(0.01);
    ParticlePool pool([&](Particle& p) { p.lifetime = life(rng) - 0.02f; },
                      [&](Particle& p) {
                          if (reshuffle(rng)) p.lifetime = life(rng);
                      });
    std::uniform_int_distribution<int> count(0, 3000);
    for (int round = 0; round < 200; ++round) {
        if (round % 3 == 0) pool.spawnParticles(vec2(0, 0), static_cast<std::uint64_t>(count(rng)));
        else pool.stepParticles();
        const Particle* p = pool.particles();
        const std::size_t alive = pool.aliveCount();
        for (std::size_t i = 0; i < ParticlePool::capacity; ++i) {
            const bool living = p[i].lifetime > 0 && std::isfinite(p[i].lifetime);
            ASSERT_EQ(living, i < alive) << "round " << round << ", slot " << i;
            if (i > 0 && i < alive) {
                ASSERT_GE(p[i - 1].lifetime, p[i].lifetime) << round << ", " << i;
            }
        }
        expectRecordsMatch(pool);
    }
}

TEST(Particles, KillingEmptiesThePool) {
    ParticlePool pool(nullptr, nullptr);  // no callbacks: nothing to call
    pool.spawnParticles(vec2(1, 1), 100);
    ASSERT_EQ(pool.aliveCount(), 100u);
    pool.killParticles();
    EXPECT_EQ(pool.aliveCount(), 0u);
    for (std::size_t i = 0; i < ParticlePool::capacity; ++i) ASSERT_EQ(pool.particles()[i].lifetime, 0.0f);
    pool.stepParticles();
    EXPECT_EQ(pool.aliveCount(), 0u);
}

TEST(Particles, AFailingSpawnCallbackKeepsTheParticlesMadeBeforeIt) {
    int calls = 0;
    ParticlePool pool(
        [&](Particle&) {
            if (++calls == 3) throw std::runtime_error("no more");
        },
        nullptr);
    EXPECT_THROW(pool.spawnParticles(vec2(0, 0), 5), std::runtime_error);
    EXPECT_EQ(pool.aliveCount(), 2u);
    expectRecordsMatch(pool);
}

}  // namespace

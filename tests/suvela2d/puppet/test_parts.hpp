#pragma once
// A part for the puppet tests that records when it is drawn.

#include <string>
#include <vector>

#include "suvela2d/core/meshdata.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/nodes/node.hpp"

namespace sv::test {

inline std::vector<std::string>& drawLog() {
    static std::vector<std::string> log;
    return log;
}

// A triangle of three vertices.
inline MeshData triangle() {
    MeshData m;
    m.add({0, 0}, {0, 0});
    m.add({10, 0}, {1, 0});
    m.add({0, 10}, {0, 1});
    m.connect(0, 1);
    m.indices.push_back(2);
    return m;
}

class DrawnPart : public Part {
public:
    DrawnPart() : Part(triangle(), {}, 0) {}
    void drawOne() override { drawLog().push_back(name); }
};

}  // namespace sv::test

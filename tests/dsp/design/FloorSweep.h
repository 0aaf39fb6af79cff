// Floors for sweeping the floored designers: from 0 to just below 1, densely from 0.98 to
// 0.9999, and around the two floors where the floor-dependent fitting point of a prototype
// meets its corner: 0.99 in the low-pass (ω0/(L + 0.01)) and 0.999 in the high-pass
// ((L + 0.001)·ω0), each with its neighbouring doubles and a few that are a little further.
#pragma once

#include <cmath>
#include <vector>

namespace testing_support {

inline std::vector<double> sweptFloors()
{
    std::vector<double> floors;
    for (int i = 0; i < 98; i += 7)
        floors.push_back(i / 100.);
    for (int i = 0; i < 200; ++i)
        floors.push_back(0.98 + i * 1e-4);
    for (double meeting : {0.99, 0.999}) {
        floors.push_back(meeting);
        double below = meeting, above = meeting;
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, 0.);
            above = std::nextafter(above, 1.);
            floors.push_back(below);
            floors.push_back(above);
        }
        for (double offset : {1e-12, 1e-9, 1e-6})
            for (double sign : {-1., 1.})
                floors.push_back(meeting + sign * offset);
    }
    floors.push_back(0.99999);
    return floors;
}

} // namespace testing_support

#pragma once
// The two group centres that Bimix::fit reports, lower first.

namespace tessik::bimix {

struct BimixResult {
    double centroid1 = 0.0;  // centre of the lower group
    double centroid2 = 0.0;  // centre of the upper group
};

}  // namespace tessik::bimix

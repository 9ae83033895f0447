#pragma once
// The four process-wide port registries, one per device kind. Each lives in the device
// layer's file of its kind, so its warnings carry that file as their source.

#include "tessik/devio/PortRegistry.hpp"

namespace tessik::devio::analog {
extern PortRegistry analogPorts;  // ports 0-5
}
namespace tessik::devio::digital {
extern PortRegistry digitalPorts;  // ports 0-15
}
namespace tessik::devio::motor {
extern PortRegistry motorPorts;  // ports 0-4
}
namespace tessik::devio::servo {
extern PortRegistry servoPorts;  // ports 0-4
}

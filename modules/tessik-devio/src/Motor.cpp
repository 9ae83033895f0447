// The motor port registry. It is defined here so that its warnings carry this file as source.

#include "tessik/devio/PortRegistries.hpp"

namespace tessik::devio::motor {

PortRegistry motorPorts{4, "Motor port {} is already in use!", __FILE__};

}  // namespace tessik::devio::motor

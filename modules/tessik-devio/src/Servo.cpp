// The servo port registry. It is defined here so that its warnings carry this file as source.

#include "tessik/devio/PortRegistries.hpp"

namespace tessik::devio::servo {

PortRegistry servoPorts{4, "Servo port {} is already in use!", __FILE__};

}  // namespace tessik::devio::servo

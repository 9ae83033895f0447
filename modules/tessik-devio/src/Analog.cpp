// The analog port registry. It is defined here so that its warnings carry this file as source.

#include "tessik/devio/PortRegistries.hpp"

namespace tessik::devio::analog {

PortRegistry analogPorts{5, "Analog port {} is already in use!", __FILE__};

}  // namespace tessik::devio::analog

// The digital port registry. It is defined here so that its warnings carry this file as source.

#include "tessik/devio/PortRegistries.hpp"

namespace tessik::devio::digital {

PortRegistry digitalPorts{15, "Digital port {} is already in use!", __FILE__};

}  // namespace tessik::devio::digital

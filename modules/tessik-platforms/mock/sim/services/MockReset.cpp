/*
 * Puts the shared mock hardware state back to its start values, then clears the platform's forced
 * probe failures.
 */
#include "sim/services/MockReset.hpp"

#include "state/MockHardwareState.hpp"
#include "tessik/devio/platform/Platform.hpp"

namespace tessik::sim {

void resetMockPlatform() {
    mock::MockHardwareState::instance().resetToStartValues();
    devio::platform::Platform::clear_mock_probe_failures();
}

}  // namespace tessik::sim

#pragma once
// Isolation between tests: the whole mock platform back to its start values.

namespace tessik::sim {

// The mock hardware state's records, odometry origin and simulator slot
// (MockHardwareState::resetToStartValues) and the health check's forced probe failures.
// Port claims of live devices are kept. For test suites; nothing in the library calls it.
void resetMockPlatform();

}  // namespace tessik::sim

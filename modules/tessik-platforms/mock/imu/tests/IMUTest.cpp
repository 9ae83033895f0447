/*
 * Exercises the mock IMU through its public interface: refusal of null outputs, readings close to
 * the simulated defaults, and the lines it logs. The null checks are table-driven, with a callable
 * per output pointer. The logging tests create a LogCapture before the first IMU, so that
 * constructor messages are caught too. The "already initialized" flag is shared by the whole
 * process, so the tests rely on earlier IMUs having been destroyed at the end of their scope.
 */
#include "imu/IMU.hpp"

#include <array>
#include <ostream>
#include <functional>
#include <memory>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.hpp"

namespace {

using tessik::devio::imu::IMU;
using tessik::testing::LogCapture;
using tessik::testing::LogLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Must follow the mock's source file if that moves, since the log checks select lines by this
// path.
constexpr const char* kSource = "modules/tessik-platforms/mock/imu/src/MPU9250.cpp";

struct NullCase {
    const char* name;
    std::function<void(IMU&, float*)> call;  // passes the given pointer where a triple goes
    const char* message;
};

void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

class IMUNullPointerTest : public ::testing::TestWithParam<NullCase> {};

TEST_P(IMUNullPointerTest, RefusesANullOutput) {
    IMU imu;
    // The whole message is compared, so rewording one in the mock means changing the table below
    // as well.
    EXPECT_THAT([&] { GetParam().call(imu, nullptr); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq(GetParam().message)));
}

// Valid storage for the outputs not under test, so that the one null pointer alone causes the
// throw.
std::array<float, 3> scratch;

INSTANTIATE_TEST_SUITE_P(
    Operations, IMUNullPointerTest,
    ::testing::Values(
        NullCase{"readAcceleration", [](IMU& imu, float* p) { imu.read(p, scratch.data(), scratch.data()); },
                 "IMU read failed! One or more output pointers are null."},
        NullCase{"readAngularVelocity", [](IMU& imu, float* p) { imu.read(scratch.data(), p, scratch.data()); },
                 "IMU read failed! One or more output pointers are null."},
        NullCase{"readMagneticField", [](IMU& imu, float* p) { imu.read(scratch.data(), scratch.data(), p); },
                 "IMU read failed! One or more output pointers are null."},
        NullCase{"angularVelocity", [](IMU& imu, float* p) { imu.getAngularVelocity(p); },
                 "IMU getAngularVelocity failed! Output pointer is null."},
        NullCase{"linearAcceleration", [](IMU& imu, float* p) { imu.getLinearAcceleration(p); },
                 "IMU getLinearAcceleration failed! Output pointer is null."},
        NullCase{"integratedVelocity", [](IMU& imu, float* p) { imu.getIntegratedVelocity(p); },
                 "IMU getIntegratedVelocity failed! Output pointer is null."}),
    [](const auto& info) { return std::string(info.param.name); });

// Noisy channels are compared with a tolerance; the motion values, which are zero without an
// attached simulator, are compared exactly.
TEST(IMUTest, ReadingsSitNearTheStateDefaults) {
    IMU imu;
    std::array<float, 3> acceleration{};
    std::array<float, 3> angularVelocity{};
    std::array<float, 3> magneticField{};
    imu.read(acceleration.data(), angularVelocity.data(), magneticField.data());
    // Noise has a standard deviation of 0.01; 0.1 is ten of them.
    EXPECT_NEAR(acceleration[2], 9.81f, 0.1f);
    EXPECT_NEAR(angularVelocity[0], 0.0f, 0.1f);
    EXPECT_NEAR(magneticField[2], 1.0f, 0.1f);

    // Starting from ones shows that the call really writes zeros and does not just leave the array
    // untouched.
    std::array<float, 3> linear{1.0f, 1.0f, 1.0f};
    imu.getLinearAcceleration(linear.data());
    EXPECT_EQ(linear, (std::array<float, 3>{}));
    std::array<float, 3> velocity{1.0f, 1.0f, 1.0f};
    imu.getIntegratedVelocity(velocity.data());
    EXPECT_EQ(velocity, (std::array<float, 3>{}));
    EXPECT_EQ(imu.getHeading(), 0.0f);
    EXPECT_TRUE(imu.isReady());
}

TEST(IMUTest, SecondIMUWarnsOnceAndAnyDestructionResetsTheFlag) {
    LogCapture log;
    IMU first;
    auto second = std::make_unique<IMU>();
    // Exactly one line is expected, which also proves that the first IMU was silent.
    EXPECT_THAT(log.from(kSource), ElementsAre(LogLine{logging::warn, "IMU is already initialized!"}));

    // Drops the second IMU's warning, so the last check sees only what follows.
    log.clear();
    // Destroying the second IMU clears the flag although the first is still alive, so the third is
    // treated as a first one and logs no warning.
    second.reset();
    IMU third;
    EXPECT_THAT(log.from(kSource), IsEmpty());
}

TEST(IMUTest, CalibrateLogsAtInfo) {
    LogCapture log;
    IMU imu;
    imu.calibrate();
    EXPECT_THAT(log.from(kSource), ElementsAre(LogLine{logging::info, "[IMU Mock] Calibration complete (simulated)."}));
}

}  // namespace

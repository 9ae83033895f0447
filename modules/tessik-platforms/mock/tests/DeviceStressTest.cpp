// Every kind of device used from many threads at once, bounded in time, while another
// thread stops all motors as the signal watchdog would. Run under ThreadSanitizer too,
// where an unguarded access or two mutexes taken in both orders is a report.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include "ScratchDirectory.hpp"
#include "imu/IMU.hpp"
#include "motor/Motor.hpp"
#include "odometry_bridge/OdometryBridge.hpp"
#include "state/MockHardwareState.hpp"
#include "tessik/devio/PortRegistries.hpp"
#include "tessik/devio/analog/AnalogSensor.hpp"
#include "tessik/devio/digital/DigitalSensor.hpp"
#include "tessik/devio/platform/Platform.hpp"
#include "tessik/devio/servo/Servo.hpp"
#include "tessik/logging/Log.hpp"
#include "tessik/logging/Setup.hpp"

namespace {

using namespace std::chrono_literals;
using tessik::devio::analog::AnalogSensor;
using tessik::devio::digital::DigitalSensor;
using tessik::devio::imu::IMU;
using tessik::devio::motor::Motor;
using tessik::devio::odometry_bridge::OdometryBridge;
using tessik::devio::servo::Servo;
using tessik::mock::ISimulator;
using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;
namespace platform = tessik::devio::platform;

constexpr std::size_t kMotorPorts = MockHardwareState::kMotorPorts;

// The log of this process goes to a scratch directory, and to the file only: thousands
// of lines on the console would drown the test's own output. Set up on first call.
const std::filesystem::path& logFile() {
    static const std::filesystem::path file = [] {
        static const tessik::test::ScratchDirectory directory;
        std::filesystem::current_path(directory.path());
        logging::shouldLog(logging::info, "");  // the first log call sets the logger up
        std::erase_if(spdlog::default_logger()->sinks(), [](const auto& sink) {
            return !std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(sink);
        });
        return directory.path() / logging::logDirectory / logging::logFileName;
    }();
    return file;
}

std::vector<std::string> logFileLines() {
    logging::flush();
    std::ifstream in(logFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every motor command of this test carries its direction in its magnitude: magnitude % 3
// is the direction's value (Stopped 0, Backward 1, Forward 2). A record or a forwarded
// command put together from two commands breaks that with high probability.
bool directionMatchesMagnitude(MotorDirection direction, std::uint32_t magnitude) {
    return magnitude % 3 == static_cast<std::uint32_t>(direction);
}

bool signedMatchesMagnitude(std::int32_t value) {
    const auto direction = value > 0 ? MotorDirection::Forward : value < 0 ? MotorDirection::Backward : MotorDirection::Stopped;
    return directionMatchesMagnitude(direction, value < 0 ? 0u - static_cast<std::uint32_t>(value) : value);
}

// A magnitude in 1..`limit` that names the direction as above.
std::int32_t encodedMagnitude(bool forward, std::uint32_t k, std::int32_t limit) {
    const std::int32_t base = forward ? 2 : 1;
    return base + 3 * static_cast<std::int32_t>(k % static_cast<std::uint32_t>((limit - base) / 3 + 1));
}

// Stands in for the drive simulator: plain fields, so a call made without the state's
// simulator mutex is a data race, and a count of what reached it per motor port.
class CountingSimulator : public ISimulator {
public:
    void step(float) override { ++steps; }
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override { receive(port, percent); }
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity) override { receive(port, velocity); }
    std::int32_t motorPosition(std::uint8_t port) override { return port; }
    std::int32_t motorBemf(std::uint8_t port) override { return -port; }
    std::optional<std::uint16_t> analogValue(std::uint8_t port) override {
        return port == 0 ? std::optional<std::uint16_t>(700) : std::nullopt;
    }
    tessik::sim::SimPose pose() const override { return {10.0f, -20.0f, 0.5f}; }
    float yawRate() const override { return 0.25f; }

    std::array<std::uint64_t, kMotorPorts> received{};
    std::array<std::int32_t, kMotorPorts> last{};
    std::uint64_t mixed = 0;  // commands whose sign and magnitude came from different commands
    std::uint64_t steps = 0;

private:
    void receive(std::uint8_t port, std::int32_t value) {
        if (port >= kMotorPorts) {
            ++mixed;  // the state never forwards ports above 3
            return;
        }
        ++received[port];
        last[port] = value;
        if (!signedMatchesMagnitude(value)) {
            ++mixed;
        }
    }
};

// What the workers did and found, summed over all of them.
struct Tally {
    std::atomic<std::uint64_t> operations{0};
    std::array<std::atomic<std::uint64_t>, kMotorPorts> commandsIssued{};
    std::atomic<std::uint64_t> tornMotorRecords{0};
    std::atomic<std::uint64_t> tornServoRecords{0};
    std::atomic<std::uint64_t> badReadings{0};
    std::atomic<std::uint64_t> unsoundProbes{0};
    std::atomic<std::uint64_t> linesLogged{0};

    void issued(std::int32_t port) {
        if (port >= 0 && static_cast<std::size_t>(port) < kMotorPorts) {
            ++commandsIssued[static_cast<std::size_t>(port)];
        }
    }
    void issuedToAll() {
        for (auto& count : commandsIssued) {
            ++count;
        }
    }
};

// Caps on the workers whose every step writes a log line, so the log stays well below
// the file sink's rotation size whatever the machine's speed.
constexpr int kMotorObjectsPerWorker = 600;
constexpr int kSensorObjectsPerWorker = 600;
constexpr int kNumberedLines = 4000;
constexpr int kWatchdogStops = 1500;

class DeviceStress : public ::testing::Test {
protected:
    void SetUp() override {
        logFile();  // set up before any worker logs
        platform::Platform::clear_mock_probe_failures();
        auto& state = MockHardwareState::instance();
        auto fake = std::make_unique<CountingSimulator>();
        simulator = fake.get();
        state.attachSimulator(std::move(fake));
        state.setAutoStepEnabled(true);
    }

    void TearDown() override {
        auto& state = MockHardwareState::instance();
        state.setAutoStepEnabled(false);
        state.detachSimulator();
        platform::Platform::clear_mock_probe_failures();
    }

    // Runs every worker on its own thread until the load time is over, then waits for
    // them; a worker that does not come back within the grace time is a deadlock.
    void runWorkers(const std::vector<std::function<void(int)>>& workers) {
        const auto loadTime = stressSeconds();
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        std::size_t done = 0;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < workers.size(); ++i) {
            threads.emplace_back([&, i] {
                workers[i](static_cast<int>(i));
                std::lock_guard lock(doneMutex);
                ++done;
                doneSignal.notify_one();
            });
        }
        std::this_thread::sleep_for(loadTime);
        stop = true;
        std::unique_lock lock(doneMutex);
        if (!doneSignal.wait_for(lock, 60s, [&] { return done == workers.size(); })) {
            std::fprintf(stderr, "stress: %zu of %zu workers still running 60 s after the stop: deadlock\n",
                         workers.size() - done, workers.size());
            std::abort();  // the stuck threads cannot be joined
        }
        lock.unlock();
        for (auto& thread : threads) {
            thread.join();
        }
    }

    // TESSIK_STRESS_SECONDS lengthens a run for soak testing; the default keeps CI short.
    static std::chrono::milliseconds stressSeconds() {
        const char* text = std::getenv("TESSIK_STRESS_SECONDS");
        const double seconds = text != nullptr ? std::atof(text) : 1.0;
        return std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    }

    bool running() const { return !stop.load(std::memory_order_relaxed); }

    std::atomic<bool> stop{false};
    Tally tally;
    CountingSimulator* simulator = nullptr;  // owned by the state while attached
    // Python calls hold the interpreter lock; the reads that draw sensor noise rely on it,
    // since the noise source has no lock of its own. The watchdog thread never holds it.
    std::mutex interpreterLock;
};

TEST_F(DeviceStress, CommandsStayWholeAndAllStopWhileEveryDeviceIsInUse) {
    const auto driveMotors = [&](int seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        for (int objects = 0; running(); ++objects) {
            const auto port = static_cast<std::int32_t>(rng() % 5);  // 4 is valid but has no record
            const bool inverted = rng() % 2 == 0;
            Motor motor(port, inverted);
            // Past the cap one motor takes every further command, so the log stays small.
            const int commands = objects < kMotorObjectsPerWorker ? 50 : std::numeric_limits<int>::max();
            for (int i = 0; i < commands && running(); ++i) {
                const bool forward = rng() % 2 == 0;
                const std::int32_t sign = forward != inverted ? 1 : -1;
                switch (rng() % 8) {
                    case 0: motor.setVelocity(sign * encodedMagnitude(forward, rng(), 100000)); break;
                    case 1: motor.setSpeed(0); break;
                    default: motor.setSpeed(sign * encodedMagnitude(forward, rng(), 100));
                }
                tally.issued(port);
                ++tally.operations;
            }
            tally.issued(port);  // the destructor's brake
        }
    };

    const auto driveServos = [&](int seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        while (running()) {
            Servo servo(static_cast<std::int32_t>(rng() % 5));
            servo.setPosition(static_cast<float>(1 + rng() % 3000));  // a new servo holds 0
            for (int i = 0; i < 50 && running(); ++i) {
                switch (rng() % 6) {
                    case 0: servo.disable(); break;
                    case 1: servo.enable(); break;
                    case 2: Servo::fullyDisableAll(); break;
                    case 3: servo.setSmoothPosition(static_cast<float>(1 + rng() % 3000), 10.0f, 3); break;
                    default: servo.setPosition(static_cast<float>(1 + rng() % 3000) + 0.5f);
                }
                ++tally.operations;
            }
        }
    };

    const auto readRecords = [&](int) {
        auto& state = MockHardwareState::instance();
        while (running()) {
            for (std::uint8_t port = 0; port < kMotorPorts; ++port) {
                const auto motor = state.motorRecord(port);
                if (!directionMatchesMagnitude(motor.direction, motor.magnitude)) {
                    ++tally.tornMotorRecords;
                }
                // Full disable writes (0, 0); every servo command here uses a position >= 1.
                const auto servo = state.servoRecord(port);
                if ((servo.mode == 0) != (servo.position == 0) || servo.mode > 2) {
                    ++tally.tornServoRecords;
                }
            }
            ++tally.operations;
        }
    };

    const auto readSensors = [&](int seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        OdometryBridge bridge;
        std::optional<AnalogSensor> analog;
        std::optional<DigitalSensor> digital;
        for (int objects = 0; running(); ++objects) {
            if (objects < kSensorObjectsPerWorker || !analog) {
                // New claims, released by the sensors they replace.
                analog.emplace(static_cast<std::int32_t>(rng() % 6));
                digital.emplace(static_cast<std::int32_t>(rng() % 16));
            }
            {
                std::lock_guard gil(interpreterLock);
                IMU imu;
                float acceleration[3];
                float rate[3];
                float field[3];
                imu.read(acceleration, rate, field);
                const auto value = analog->read();
                // Port 0 is answered by the simulator, the others hold 512 plus a little noise.
                if (value > 1023 || (analog->getPort() == 0 && value != 700) || acceleration[2] < 9.0f) {
                    ++tally.badReadings;
                }
            }
            const auto reading = bridge.readOdometry();
            if (digital->read() || reading.heading != 0.5f || reading.yawRate != 0.25f) {
                ++tally.badReadings;
            }
            ++tally.operations;
        }
    };

    const auto probe = [&](int seed) {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        platform::ProbeOptions allRequired;
        allRequired.require_motors = true;
        while (running()) {
            const auto component = static_cast<platform::Component>(rng() % 3);
            platform::Platform::set_mock_probe_failure(component, rng() % 2 == 0);
            const auto result = platform::Platform::probe(allRequired);
            bool allOk = result.components.size() == 3;
            for (const auto& status : result.components) {
                allOk = allOk && status.ok;
            }
            if (result.ok != allOk) {
                ++tally.unsoundProbes;
            }
            ++tally.operations;
        }
    };

    const auto logNumbered = [&](int) {
        for (int n = 0; n < kNumberedLines && running(); ++n) {
            TESSIK_LOG(info, "stress line {}", n);
            ++tally.linesLogged;
        }
    };

    const auto stopAllAsTheWatchdog = [&](int) {
        for (int n = 0; n < kWatchdogStops && running(); ++n) {
            Motor::disableAll();
            tally.issuedToAll();
            std::this_thread::sleep_for(200us);
        }
    };

    runWorkers({driveMotors, driveMotors, driveMotors, driveServos, driveServos, readRecords, readSensors,
                readSensors, probe, logNumbered, stopAllAsTheWatchdog});

    // The exit path's stop, after everything else: every port ends stopped.
    Motor::disableAll();
    tally.issuedToAll();

    std::printf("stress: %llu operations by 11 threads\n", static_cast<unsigned long long>(tally.operations.load()));
    EXPECT_EQ(tally.tornMotorRecords.load(), 0u);
    EXPECT_EQ(tally.tornServoRecords.load(), 0u);
    EXPECT_EQ(tally.badReadings.load(), 0u);
    EXPECT_EQ(tally.unsoundProbes.load(), 0u);
    auto& state = MockHardwareState::instance();
    state.withSimulator([&](ISimulator*) {
        EXPECT_EQ(simulator->mixed, 0u);
        EXPECT_GT(simulator->steps, 0u);
        for (std::size_t port = 0; port < kMotorPorts; ++port) {
            // Each command reached the simulator exactly once, and the last one was the stop.
            EXPECT_EQ(simulator->received[port], tally.commandsIssued[port].load()) << "port " << port;
            EXPECT_EQ(simulator->last[port], 0) << "port " << port;
        }
    });
    for (std::uint8_t port = 0; port < kMotorPorts; ++port) {
        EXPECT_EQ(state.motorRecord(port).direction, MotorDirection::Stopped) << "port " << int(port);
        EXPECT_EQ(state.motorRecord(port).magnitude, 0u) << "port " << int(port);
    }

    // Every object is gone, so every claim has been released.
    const std::pair<tessik::devio::PortRegistry*, int> registries[] = {
        {&tessik::devio::analog::analogPorts, 5},
        {&tessik::devio::digital::digitalPorts, 15},
        {&tessik::devio::motor::motorPorts, 4},
        {&tessik::devio::servo::servoPorts, 4}};
    for (const auto& [registry, highest] : registries) {
        for (int port = 0; port <= highest; ++port) {
            EXPECT_FALSE(registry->isClaimed(port)) << "port " << port;
        }
    }

    // The log lost no line and no line was cut into another.
    const auto lines = logFileLines();
    const std::regex wellFormed(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| +\d+\.\d{3}s \| [a-z]+ +\| .{30,} \| .*)");
    std::set<int> numbered;
    std::size_t malformed = 0;
    for (const auto& line : lines) {
        if (!std::regex_match(line, wellFormed)) {
            ++malformed;
        }
        if (const auto at = line.rfind("| stress line "); at != std::string::npos) {
            numbered.insert(std::atoi(line.c_str() + at + 14));
        }
    }
    EXPECT_EQ(malformed, 0u);
    EXPECT_EQ(numbered.size(), tally.linesLogged.load());
}

}  // namespace

/*
 * Runs four threads that probe the mock platform while a fifth keeps forcing and clearing
 * failures, and counts the results that contradict themselves. A probe reads its three flags one
 * at a time, so a result may mix flags from different moments; what must hold is that each entry
 * and the verdict agree with each other.
 */
#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tessik/devio/platform/Platform.hpp"

namespace {

using namespace tessik::devio::platform;

constexpr std::array kOrder{Component::STM32_BRIDGE, Component::IMU, Component::MOTORS};

// A result is sound when it lists the three components in order, each detail matches its
// entry, and the verdict follows from the required entries (all required here).
bool isSound(const ProbeResult& result) {
    if (result.components.size() != kOrder.size()) {
        return false;
    }
    bool allOk = true;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const auto& status = result.components[i];
        const std::string expected = status.ok ? "mock: ok" : "mock: forced failure";
        if (status.component != kOrder[i] || status.detail != expected) {
            return false;
        }
        allOk = allOk && status.ok;
    }
    // Equality catches both errors: a failure reported as ok, and a healthy result reported as
    // failed.
    return result.ok == allOk;
}

TEST(PlatformConcurrency, ProbesStaySoundWhileFailuresAreToggled) {
    Platform::clear_mock_probe_failures();
    ProbeOptions allRequired;
    allRequired.require_motors = true;

    constexpr int kProbers = 4;
    constexpr int kProbesEach = 20000;
    std::atomic<int> probersLeft{kProbers};
    std::atomic<int> unsound{0};

    std::thread toggler([&] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, 3);
        // The toggler stops only when the last prober has counted itself out, so a prober that
        // skipped its decrement would make the final join hang.
        while (probersLeft.load() > 0) {
            const int n = pick(rng);
            if (n == 3) {
                Platform::clear_mock_probe_failures();
            } else {
                // 0 to 2 index kOrder; 3 is taken above for clearing everything.
                Platform::set_mock_probe_failure(kOrder[n], rng() % 2 == 0);
            }
        }
    });
    std::vector<std::thread> probers;
    for (int t = 0; t < kProbers; ++t) {
        probers.emplace_back([&] {
            for (int i = 0; i < kProbesEach; ++i) {
                if (!isSound(Platform::probe(allRequired))) {
                    ++unsound;
                }
            }
            --probersLeft;
        });
    }
    for (auto& p : probers) {
        p.join();
    }
    toggler.join();

    EXPECT_EQ(unsound.load(), 0);
    // The toggler may have left a failure forced, so the closing checks need a cleared table.
    Platform::clear_mock_probe_failures();
    EXPECT_TRUE(isSound(Platform::probe(allRequired)));
    EXPECT_TRUE(Platform::probe(allRequired).ok);
}

}  // namespace

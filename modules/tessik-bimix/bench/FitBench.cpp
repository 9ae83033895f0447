// Bimix::fit on a million values against the floor set by the additions' latency (each
// group's values must be added one after the other) and against a pass that branches.
// Prints its rows as a JSON list.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tessik/bimix/Bimix.hpp"

namespace {

constexpr int kPasses = 10;

volatile double sink;  // keeps the measured work from being optimised away

double bestMs(int repeats, const std::function<void()>& work) {
    double best = INFINITY;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// One dependent addition per value and pass: no pass that keeps the data order can beat it.
void additionChain(const std::vector<double>& data) {
    double total = 0.0;
    for (int pass = 0; pass < kPasses; ++pass) {
        double sum = 0.0;
        for (const double x : data) sum += x;
        total += sum;
    }
    sink = total;
}

// The passes written with a branch per value, which random data mispredicts about half the time.
void branchingPasses(const std::vector<double>& data, double c1, double c2) {
    for (int pass = 0; pass < kPasses; ++pass) {
        double sum1 = 0.0, sum2 = 0.0;
        std::size_t count1 = 0, count2 = 0;
        for (const double x : data) {
            if (std::fabs(x - c2) > std::fabs(x - c1)) {
                sum1 += x;
                ++count1;
            } else {
                sum2 += x;
                ++count2;
            }
        }
        if (count1 > 0) c1 = sum1 / static_cast<double>(count1);
        if (count2 > 0) c2 = sum2 / static_cast<double>(count2);
    }
    sink = c1 + c2;
}

void printRow(bool first, const std::string& caseName, double value, const char* against, double baseline) {
    std::printf("%s\n  {\"benchmark\": \"bimix native\", \"case\": \"%s\", \"value\": %.6g, \"unit\": \"ms\"",
                first ? "" : ",", caseName.c_str(), value);
    if (against != nullptr) std::printf(", \"ratio\": %.6g, \"against\": \"%s\"", value / baseline, against);
    std::printf("}");
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::size_t size = quick ? 100'000 : 1'000'000;
    const int repeats = quick ? 3 : 15;

    std::mt19937_64 rng(5);
    std::bernoulli_distribution inFirst(0.4);
    std::normal_distribution<double> first(0.0, 1.0), second(5.0, 2.0);
    std::vector<double> data(size);
    for (double& x : data) x = inFirst(rng) ? first(rng) : second(rng);
    double smallest = data[0], largest = data[0];
    for (const double x : data) {
        smallest = std::min(smallest, x);
        largest = std::max(largest, x);
    }

    const tessik::bimix::Bimix model(kPasses);
    const double fit = bestMs(repeats, [&] { sink = model.fit(data).centroid1; });
    const double chain = bestMs(repeats, [&] { additionChain(data); });
    const double branching = bestMs(repeats, [&] { branchingPasses(data, smallest, largest); });

    const std::string sizes = " (" + std::to_string(size) + " values, " + std::to_string(kPasses) + " passes)";
    std::printf("[");
    printRow(true, "Bimix::fit" + sizes, fit, nullptr, 0);
    printRow(false, "one dependent addition per value" + sizes, chain, "Bimix::fit", fit);
    printRow(false, "passes that branch per value" + sizes, branching, "Bimix::fit", fit);
    std::printf("\n]\n");
}

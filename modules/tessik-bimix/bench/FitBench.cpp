// Bimix::fit on a million and on ten million values, on the data where it lies (no copy),
// against ten in-order passes (one dependent addition per value and pass: what passes
// that all add in data order cannot beat) and, at a million, against passes that branch.
// Warm; the median of the runs. Prints its rows as a JSON list.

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

double medianMs(int repeats, const std::function<void()>& work) {
    work();  // warm
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return repeats % 2 ? times[repeats / 2] : (times[repeats / 2 - 1] + times[repeats / 2]) / 2;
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

// `against` names the row that `baseline` is the value of; the ratio is value / baseline.
void printRow(bool first, const std::string& caseName, double value, const char* against, double baseline) {
    std::printf("%s\n  {\"benchmark\": \"bimix native\", \"case\": \"%s\", \"value\": %.6g, \"unit\": \"ms\"",
                first ? "" : ",", caseName.c_str(), value);
    if (against != nullptr) std::printf(", \"ratio\": %.6g, \"against\": \"%s\"", value / baseline, against);
    std::printf("}");
}

std::vector<double> twoBells(std::size_t size) {
    std::mt19937_64 rng(5);
    std::bernoulli_distribution inFirst(0.4);
    std::normal_distribution<double> first(0.0, 1.0), second(5.0, 2.0);
    std::vector<double> data(size);
    for (double& x : data) x = inFirst(rng) ? first(rng) : second(rng);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const tessik::bimix::Bimix model(kPasses);
    bool first = true;
    std::printf("[");
    for (const std::size_t size : {quick ? 100'000 : 1'000'000, quick ? 1'000'000 : 10'000'000}) {
        const int repeats = size > 1'000'000 ? 5 : 9;
        const auto data = twoBells(size);
        const std::string sizes = " (" + std::to_string(size) + " values, " + std::to_string(kPasses) + " passes)";
        const std::string fitCase = "Bimix::fit" + sizes;
        const double fit = medianMs(repeats, [&] { sink = model.fit(data).centroid1; });
        const double chain = medianMs(repeats, [&] { additionChain(data); });
        const std::string chainCase = "ten in-order passes, one dependent addition per value" + sizes;
        printRow(first, chainCase, chain, nullptr, 0);
        first = false;
        printRow(false, fitCase, fit, chainCase.c_str(), chain);
        if (size <= 1'000'000) {
            const auto [smallest, largest] = std::minmax_element(data.begin(), data.end());
            const double branching = medianMs(repeats, [&] { branchingPasses(data, *smallest, *largest); });
            printRow(false, "passes that branch per value" + sizes, branching, fitCase.c_str(), fit);
        }
    }
    std::printf("\n]\n");
}

#pragma once
// What every benchmark program shares: timing a piece of work as the median of several runs, and
// printing one figure a line as "name value unit baseline=value". The baseline is the cheapest
// honest way to do the same work, measured in the same run, so that a figure can be judged on a
// shared and noisy machine by its ratio as well as by its value.

#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// Median wall time of ARuns runs of AWork in milliseconds; ASetup (not timed) runs before each.
inline double MedianMs(int ARuns, const std::function<void()>& AWork,
                       const std::function<void()>& ASetup = {})
{
    std::vector<double> times;
    times.reserve(size_t(ARuns));
    for (int i = 0; i < ARuns; ++i) {
        if (ASetup)
            ASetup();
        QElapsedTimer timer;
        timer.start();
        AWork();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct TWork
{
    std::function<void()> Work;
    std::function<void()> Setup = {}; // not timed, before each run
};

// Median wall times of several pieces of work run in turn, one run of each a round: a slow spell
// of a shared machine then slows them all alike rather than one figure alone.
inline std::vector<double> MedianMsInTurn(int ARounds, const std::vector<TWork>& AWorks)
{
    std::vector<std::vector<double>> times(AWorks.size());
    for (int round = 0; round < ARounds; ++round) {
        for (size_t i = 0; i < AWorks.size(); ++i) {
            if (AWorks[i].Setup)
                AWorks[i].Setup();
            QElapsedTimer timer;
            timer.start();
            AWorks[i].Work();
            times[i].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& runs : times) {
        std::sort(runs.begin(), runs.end());
        medians.push_back(runs[runs.size() / 2]);
    }
    return medians;
}

inline void Report(const char* AName, double AValue, const char* AUnit, double ABaseline)
{
    std::printf("%s %.3f %s baseline=%.3f\n", AName, AValue, AUnit, ABaseline);
    std::fflush(stdout);
}

} // namespace bench

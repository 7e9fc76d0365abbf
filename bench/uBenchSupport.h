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

inline void Report(const char* AName, double AValue, const char* AUnit, double ABaseline)
{
    std::printf("%s %.3f %s baseline=%.3f\n", AName, AValue, AUnit, ABaseline);
    std::fflush(stdout);
}

} // namespace bench

#pragma once

// Timing helpers shared by the benchmark programs.
#include <QElapsedTimer>
#include <QList>

#include <algorithm>

/// The middle value of a run of timings (the upper one of an even count); 0 for none.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

/// The shortest of a run of timings; 0 for none.
inline double best(const QList<double>& values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend());
}

/// Milliseconds since the timer was started.
inline double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

#pragma once

// Timing helpers shared by the benchmark programs.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSize>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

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

/// True when the program was started with --check: a missed target then makes it exit non-zero.
inline bool checkRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--check") == 0)
            return true;
    return false;
}

// The medians of ours and of the baseline, each timed the same number of times, turn by turn, so that a
// machine that slows down or speeds up midway weighs on both alike.
struct PairedTimings {
    double ours = 0;     // median, milliseconds
    double baseline = 0; // median, milliseconds
    double ratio() const { return baseline > 0 ? ours / baseline : 0; }
};

/// Times ours() and baseline() `runs` times each (at least 7), alternating, after one untimed round of
/// each; every call returns its own time in milliseconds (so it may leave set-up out).
inline PairedTimings alternate(int runs, const std::function<double()>& ours, const std::function<double()>& baseline)
{
    runs = std::max(runs, 7);
    ours();
    baseline();
    QList<double> a, b;
    for (int i = 0; i < runs; ++i) {
        // Who goes first swaps each round: neither always runs on a warm cache left by the other.
        if (i % 2 == 0) {
            a.append(ours());
            b.append(baseline());
        } else {
            b.append(baseline());
            a.append(ours());
        }
    }
    return {median(a), median(b)};
}

// Every verdict of one run, so the program's exit code says whether all of them held.
class Verdicts {
public:
    explicit Verdicts(bool check) : m_check(check) {}

    /// Prints "what: ours X ms, baseline Y ms (what it is): ratio R, target <= T: PASS|FAIL".
    void ratio(const char* what, const PairedTimings& t, const char* baselineName, double target)
    {
        const bool pass = t.ratio() <= target;
        m_failed = m_failed || !pass;
        std::printf("%s: %.3f ms vs %s %.3f ms: ratio %.2f, target <= %.2f: %s\n", what, t.ours, baselineName,
                    t.baseline, t.ratio(), target, pass ? "PASS" : "FAIL");
        std::fflush(stdout);
    }

    /// A verdict on a plain ratio of two figures measured elsewhere in the run (growth, memory).
    void plain(const char* what, double value, double target)
    {
        const bool pass = value <= target;
        m_failed = m_failed || !pass;
        std::printf("%s: %.2f, target <= %.2f: %s\n", what, value, target, pass ? "PASS" : "FAIL");
        std::fflush(stdout);
    }

    bool failed() const { return m_failed; }
    /// The exit code: 1 when a target was missed and --check was given, else 0.
    int exitCode() const { return m_check && m_failed ? 1 : 0; }

private:
    bool m_check;
    bool m_failed = false;
};

// The start-up benchmark times a first paint, which costs by the window's area: it hands the size of the
// program's main window to the bare windows it times against, in this variable ("WxH"). Only those read it.
inline constexpr char benchWindowSizeVariable[] = "LABLIX_BENCH_WINDOW_SIZE";

/// The size handed in benchWindowSizeVariable; an invalid size when there is none.
inline QSize benchWindowSize()
{
    const QList<QByteArray> parts = qgetenv(benchWindowSizeVariable).split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

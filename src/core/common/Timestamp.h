#pragma once

#include <QDateTime>
#include <compare>
#include <functional>

namespace ostrel {

// A point in time as stored: seconds since 2001-01-01 00:00:00 UTC, kept as a
// double end to end so a stored value round-trips exactly (QDateTime keeps only
// milliseconds).
struct Timestamp {
    double seconds = 0;

    static constexpr double unixOffset = 978307200.0; // 2001-01-01T00:00:00Z in Unix seconds

    static Timestamp fromUnixSeconds(double unixSeconds) { return {unixSeconds - unixOffset}; }
    double unixSeconds() const { return seconds + unixOffset; }
    QDateTime toDateTime() const;

    Timestamp operator+(double delta) const { return {seconds + delta}; }
    Timestamp operator-(double delta) const { return {seconds - delta}; }
    double operator-(Timestamp other) const { return seconds - other.seconds; }

    friend bool operator==(Timestamp, Timestamp) = default;
    friend auto operator<=>(Timestamp, Timestamp) = default;
};

// The one clock of the application. Tests replace its source to drive time.
class Clock {
public:
    static Timestamp now();
    // Replaces the source; an empty function restores the system clock.
    static void setSourceForTesting(std::function<Timestamp()> source);
};

// Restores the system clock when it leaves scope.
class ScopedClock {
public:
    explicit ScopedClock(std::function<Timestamp()> source) { Clock::setSourceForTesting(std::move(source)); }
    ~ScopedClock() { Clock::setSourceForTesting({}); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace ostrel

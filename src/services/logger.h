#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// One line per event in the debug log: "[Component] message". Every component
// logs through here so that tests can capture the lines.
class Logger {
public:
    using Sink = std::function<void(const QString& line)>;

    static void write(QStringView component, const QString& message);

    // Replaces where lines go and returns the previous sink; an empty sink
    // restores the debug log.
    static Sink setSink(Sink sink);
};

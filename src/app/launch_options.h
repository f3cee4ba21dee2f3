#pragma once

#include <QStringList>

// What the command line asks of a start: stay hidden in the tray, and which
// files to offer for sending.
struct LaunchOptions {
    // Exactly "--autostart" anywhere among the arguments (case-sensitive).
    bool autostart = false;
    // Arguments that do not begin with "-" and name an existing entry that is
    // not a directory (symbolic links followed), in order, repeats kept.
    QStringList files;

    // `arguments` excludes the program's own path.
    static LaunchOptions parse(const QStringList& arguments);
};

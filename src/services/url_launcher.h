#pragma once

#include <QUrl>

#include <functional>

// Opens web addresses and mail links with the user's default application.
class UrlLauncher {
public:
    // Yields whether an application took the address.
    using Opener = std::function<bool(const QUrl& url)>;

    static bool open(const QUrl& url);

    // An address the program's settings may override: the text stored under
    // `key` in the preferences store, else `fallback`.
    static QString address(const QString& key, const QString& fallback);

    // Replaces how addresses are opened (tests) and returns the previous
    // opener; an empty one restores the desktop's.
    static Opener setOpener(Opener opener);
};

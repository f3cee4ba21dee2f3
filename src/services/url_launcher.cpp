/*
 * Opens addresses through a replaceable opener that falls back to the desktop services, and reads
 * overridable addresses from the preferences.
 */
#include "services/url_launcher.h"

#include "services/preferences_store.h"

#include <QDesktopServices>

namespace {

UrlLauncher::Opener& currentOpener() {
    // A function-local static: one opener for the whole process, empty until setOpener is called.
    static UrlLauncher::Opener opener;
    return opener;
}

} // namespace

bool UrlLauncher::open(const QUrl& url) {
    const Opener& opener = currentOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

UrlLauncher::Opener UrlLauncher::setOpener(Opener opener) {
    return std::exchange(currentOpener(), std::move(opener));
}

QString UrlLauncher::address(const QString& key, const QString& fallback) {
    const QString value = PreferencesStore::instance().getString(key).value_or(QString());
    return value.isEmpty() ? fallback : value;
}

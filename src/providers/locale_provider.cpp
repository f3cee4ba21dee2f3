/*
 * Keeps the language choice and the dark-mode flag in memory. Both are loaded from the preferences
 * store at construction and written back by setLanguage and toggleDarkMode. The language in effect
 * is the chosen code when there is one, else the code read from the system-locale source, and
 * effectiveLanguage passes either through resolveSupportedLanguage. _table rebuilds the
 * localization table and the plain-text map only when that result differs from the table's locale
 * name. A LocaleChange event on the application object reaches didChangeLocales through the event
 * filter, which announces the language again only while none is chosen.
 */
#include "providers/locale_provider.h"

#include "config/preference_keys.h"
#include "l10n/app_localizations.h"
#include "services/logger.h"
#include "services/preferences_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The stored and reported code for following the system language; loadFromPrefs treats it, an
// empty string and a missing value alike as no choice.
const QString systemCode = u"system"_s;

} // namespace

LocaleProvider::LocaleProvider(QObject* parent)
    : LocaleProvider([] { return std::optional<QLocale>(QLocale::system()); }, parent) {}

LocaleProvider::LocaleProvider(SystemLocaleSource systemLocale, QObject* parent)
    : QObject(parent)
    , _systemLocale(std::move(systemLocale)) {
    // QtCore has no signal for a change of the system locale; the application
    // object receives QEvent::LocaleChange instead, so watch its events.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    // The store answers from memory, so the saved choice is in effect as soon as
    // the provider exists; the listeners connected after construction are still
    // told once the event loop runs.
    loadFromPrefs();
    // Queued, so both signals go out on the first pass of the event loop, after connections made
    // right after construction; with the provider as context, the call is dropped if the provider
    // is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT languageChanged();
            Q_EMIT darkModeChanged();
        },
        Qt::QueuedConnection);
}

// Removes the filter the constructor installed, if an application object still exists.
LocaleProvider::~LocaleProvider() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void LocaleProvider::loadFromPrefs() {
    // Anything the store throws is only logged and not passed on; a value assigned before the
    // throw stays assigned.
    try {
        const PreferencesStore& store = PreferencesStore::instance();
        const std::optional<QString> language = store.getString(PreferenceKeys::selectedLanguage);
        if (language && !language->isEmpty() && *language != systemCode) {
            _locale = *language;
        } else {
            _locale.reset();
        }
        // A missing dark-mode value means light mode.
        _isDarkMode = store.getBool(PreferenceKeys::darkMode).value_or(false);
    } catch (const std::exception& error) {
        Logger::write(u"LocaleProvider",
                      u"Error loading saved locale: "_s + QString::fromLocal8Bit(error.what()));
    }
}

QString LocaleProvider::currentCode() const {
    // For example, no choice gives "system" and a chosen "fr" gives "fr".
    return _locale.value_or(systemCode);
}

std::optional<QString> LocaleProvider::systemLanguageCode() const {
    // An empty source function counts the same as a source that returns no locale.
    const std::optional<QLocale> system = _systemLocale ? _systemLocale() : std::nullopt;
    if (!system) {
        return std::nullopt;
    }
    const QString code = languageCodeOf(*system);
    // An empty code from languageCodeOf also counts as no system language.
    return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
}

bool LocaleProvider::isRTL() const {
    if (_locale) {
        // The chosen code is compared as stored, so only exactly "ar" counts; the system language
        // is consulted only while none is chosen.
        return *_locale == u"ar";
    }
    const std::optional<QString> system = systemLanguageCode();
    return system && *system == u"ar";
}

QString LocaleProvider::effectiveLanguage() const {
    // With no choice and no readable system language, an empty string goes to
    // resolveSupportedLanguage.
    return resolveSupportedLanguage(_locale ? *_locale : systemLanguageCode().value_or(QString()));
}

const AppLocalizations& LocaleProvider::_table() const {
    const QString language = effectiveLanguage();
    // Rebuilds when there is no table yet or the effective language moved, for example when the
    // system switched from English to French while following it; otherwise the cached table and
    // map are reused.
    if (!_tableInEffect || _tableInEffect->localeName() != language) {
        _tableInEffect = lookupAppLocalizations(language);
        // The map is refilled from the new table's plain keys, so texts() always matches
        // _tableInEffect.
        _texts.clear();
        for (const QString& key : AppLocalizations::plainKeys()) {
            _texts.insert(key, _tableInEffect->text(key));
        }
    }
    return *_tableInEffect;
}

QVariantMap LocaleProvider::texts() const {
    // Called for its side effect: refreshes _texts when the effective language changed.
    _table();
    return _texts;
}

QVariantList LocaleProvider::languageOptions() {
    QVariantList options;
    for (const AppLanguageOption& option : appLanguageOptions()) {
        options.append(QVariantMap{{u"code"_s, option.code},
                                   {u"label"_s, option.nativeLabel},
                                   {u"englishLabel"_s, option.englishLabel}});
    }
    return options;
}

QString LocaleProvider::plural(const QString& key, qint64 count) const {
    // Any key but "homeFilesCount" returns empty without building the table.
    return key == u"homeFilesCount" ? _table().homeFilesCount(count) : QString();
}

QString LocaleProvider::textWith(const QString& key, const QString& argument) const {
    using WithArgument = QString (AppLocalizations::*)(const QString&) const;
    // Built once per process, mapping each one-argument key to its member function.
    static const QHash<QString, WithArgument> texts{
        {u"homeConnectDirectly"_s, &AppLocalizations::homeConnectDirectly},
        {u"transferConnecting"_s, &AppLocalizations::transferConnecting},
        {u"receivedDeleteConfirm"_s, &AppLocalizations::receivedDeleteConfirm},
    };
    const WithArgument text = texts.value(key);
    // An unknown key gets a null pointer from value() and so an empty string.
    return text != nullptr ? (_table().*text)(argument) : QString();
}

bool LocaleProvider::setLanguage(const QString& code) {
    PreferencesStore& store = PreferencesStore::instance();
    // The code is not checked here; an unsupported one is resolved only when the effective
    // language is computed.
    if (code == systemCode) {
        _locale.reset();
    } else {
        _locale = code;
    }
    if (!store.setString(PreferenceKeys::selectedLanguage, code)) {
        return false;
    }
    Q_EMIT languageChanged();
    return true;
}

void LocaleProvider::toggleDarkMode(bool value) {
    _isDarkMode = value;
    // The signal goes out before the write, unlike setLanguage, so listeners switch even when
    // saving fails.
    Q_EMIT darkModeChanged();
    if (!PreferencesStore::instance().setBool(PreferenceKeys::darkMode, value)) {
        Logger::write(u"LocaleProvider",
                      u"Error saving dark mode: could not write "_s + PreferenceKeys::darkMode);
    }
}

void LocaleProvider::didChangeLocales() {
    if (!_locale) {
        Q_EMIT languageChanged();
    }
}

bool LocaleProvider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) {
        didChangeLocales();
    }
    // The event is never consumed here: the base implementation's result is returned for every
    // event.
    return QObject::eventFilter(watched, event);
}

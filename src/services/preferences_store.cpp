/*
 * Wraps one QSettings in INI format and user scope, shared through instance(). Reads ask the
 * QSettings directly and turn its values into optionals. Writes go through write, which syncs each
 * value to disk and reports failure.
 */
#include "services/preferences_store.h"

#include "services/logger.h"

using namespace Qt::Literals::StringLiterals;

PreferencesStore::PreferencesStore()
    : _settings(_open()) {}

std::unique_ptr<QSettings> PreferencesStore::_open() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"Kitewave"_s,
                                       u"kitewave"_s);
}

PreferencesStore& PreferencesStore::instance() {
    static PreferencesStore store;
    return store;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    const QVariant value = _settings->value(key);
    // Only a missing key gives no value; any stored value converts to text.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    const QVariant value = _settings->value(key);
    // The file holds text; only what a boolean was written as reads back.
    const QString text = value.toString();
    if (text == u"true") {
        return true;
    }
    if (text == u"false") {
        return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    const QVariant value = _settings->value(key);
    bool ok = false;
    // "12" gives 12. A missing key converts to empty text, so it fails to parse and gives no
    // value, as does "abc".
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

bool PreferencesStore::setString(const QString& key, const QString& value) {
    return write(key, value);
}

bool PreferencesStore::setBool(const QString& key, bool value) {
    return write(key, value);
}

bool PreferencesStore::setInt(const QString& key, qint64 value) {
    return write(key, value);
}

bool PreferencesStore::write(const QString& key, const QVariant& value) {
    if (_settings->status() != QSettings::NoError) {
        _settings = _open(); // start afresh after an earlier failure
    }
    _settings->setValue(key, value);
    // Synced at once so the status checked next reflects this write.
    _settings->sync();
    if (_settings->status() != QSettings::NoError) {
        Logger::write(u"Preferences", u"Could not save "_s + key + u" to " + _settings->fileName());
        return false;
    }
    return true;
}

#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The key-value store for settings that outlive a run, kept in
// $XDG_CONFIG_HOME/Kitewave/kitewave.ini. One shared instance; reads are
// answered from memory, every write is flushed to disk at once.
class PreferencesStore {
public:
    static PreferencesStore& instance();

    // No value for a key that was never written, or whose stored value is not
    // of the asked type.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;

    // Visible to reads at once; false when the value could not be saved.
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);

    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

private:
    PreferencesStore();
    bool write(const QString& key, const QVariant& value);

    static std::unique_ptr<QSettings> _open();

    // Replaced by the write after a failed one: a QSettings keeps reporting
    // its first error, which would make every later write look failed too.
    std::unique_ptr<QSettings> _settings;
};

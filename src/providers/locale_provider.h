#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;

class QEvent;

// The user's language choice ("system" or one language code) and the dark-mode
// flag, kept in the preferences store. A change of the choice, and a change of
// the system language while following it, is announced by languageChanged();
// a change of the flag by darkModeChanged().
class LocaleProvider : public QObject {
    Q_OBJECT
    // The chosen language code; empty while following the system language.
    Q_PROPERTY(QString locale READ localeCode NOTIFY languageChanged)
    // "system" while following the system language, else the chosen code.
    Q_PROPERTY(QString currentCode READ currentCode NOTIFY languageChanged)
    Q_PROPERTY(bool isRTL READ isRTL NOTIFY languageChanged)
    // The supported language the screens show: "ar", "en", "es" or "fr".
    Q_PROPERTY(QString effectiveLanguage READ effectiveLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY darkModeChanged)
    // The texts without arguments of the language in effect, by key
    // (LocaleProvider.texts.rateTitle); a new map whenever the language changes.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY languageChanged)
    // The language choice as offered: [{code, label, englishLabel}], "system" first.
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)

public:
    // Reads the operating system's current locale; none when it cannot be read.
    using SystemLocaleSource = std::function<std::optional<QLocale>()>;

    // Uses QLocale::system() as the system locale.
    explicit LocaleProvider(QObject* parent = nullptr);
    explicit LocaleProvider(SystemLocaleSource systemLocale, QObject* parent = nullptr);
    ~LocaleProvider() override;

    std::optional<QString> locale() const { return _locale; }
    QString localeCode() const { return _locale.value_or(QString()); }
    QString currentCode() const;
    bool isDarkMode() const { return _isDarkMode; }
    // True when the language in effect is Arabic (the chosen one, or the
    // system's while following it); false when the system locale cannot be read.
    bool isRTL() const;
    // The chosen or system language when it has a table, English otherwise
    // (by the language code alone: Canadian French is French, Brazilian
    // Portuguese English).
    QString effectiveLanguage() const;

    QVariantMap texts() const;
    static QVariantList languageOptions();
    // The text of a counted key ("homeFilesCount") for `count`, by the plural
    // rules of the language in effect; empty for another key. A call is no
    // property: a QML binding that should follow the language reads one with it
    // (`LocaleProvider.effectiveLanguage && LocaleProvider.plural(...)`); the
    // same holds for textWith().
    Q_INVOKABLE QString plural(const QString& key, qint64 count) const;
    // The text of a key with one argument ("homeConnectDirectly",
    // "transferConnecting", "receivedDeleteConfirm"); empty for another key.
    Q_INVOKABLE QString textWith(const QString& key, const QString& argument) const;

    // "system" follows the system language (stored as "system"); any other code
    // is chosen and stored unchanged. Listeners are told after the value is
    // written. False when the write failed: the new value is then in effect for
    // this run, but nobody is told.
    Q_INVOKABLE bool setLanguage(const QString& code);
    // Sets (does not flip) the flag, tells the listeners, then stores it; a failed
    // write is logged and the flag stays in effect for this run.
    Q_INVOKABLE void toggleDarkMode(bool value);

    // The system language changed: told to the listeners only while following
    // the system language.
    void didChangeLocales();

Q_SIGNALS:
    void languageChanged();
    void darkModeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFromPrefs();
    std::optional<QString> systemLanguageCode() const;

    // The table of the language in effect, made again when that changes.
    const AppLocalizations& _table() const;

    SystemLocaleSource _systemLocale;
    mutable std::unique_ptr<AppLocalizations> _tableInEffect;
    mutable QVariantMap _texts;
    std::optional<QString> _locale;
    bool _isDarkMode = false;
};

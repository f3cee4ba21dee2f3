#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <stdexcept>
#include <utility>

// The localized texts of the program. Only the texts listed here change with the
// language; every other text on the screens is English in all languages.
//
// The keys without arguments, in one list, so that the table fields, the
// accessors and the by-name lookup cannot drift apart.
#define KITEWAVE_L10N_PLAIN_KEYS(X)                                                                \
    X(commonBack)                                                                                  \
    X(commonCancel)                                                                                \
    X(commonDelete)                                                                                \
    X(commonOpen)                                                                                  \
    X(homeAdd)                                                                                     \
    X(homeCameraPermissionRequired)                                                                \
    X(homeConnectByIp)                                                                             \
    X(homeDrag)                                                                                    \
    X(homeDragAll)                                                                                 \
    X(homeDragHintMultiple)                                                                        \
    X(homeDragHintSingle)                                                                          \
    X(homeIpCopied)                                                                                \
    X(homeQrCode)                                                                                  \
    X(homeReady)                                                                                   \
    X(homeReceive)                                                                                 \
    X(homeReceiveSubtitle)                                                                         \
    X(homeScanQr)                                                                                  \
    X(homeScanToConnect)                                                                           \
    X(homeSearching)                                                                               \
    X(homeSend)                                                                                    \
    X(homeSendSubtitle)                                                                            \
    X(receivedDeleteTitle)                                                                         \
    X(receivedEmptySubtitle)                                                                       \
    X(receivedEmptyTitle)                                                                          \
    X(receivedOpenFolder)                                                                          \
    X(receivedSearchHint)                                                                          \
    X(receivedTitle)                                                                               \
    X(settingsAppFolder)                                                                           \
    X(settingsAppLanguage)                                                                         \
    X(settingsDeviceName)                                                                          \
    X(settingsDeviceNameHint)                                                                      \
    X(settingsEnabled)                                                                             \
    X(settingsLaunchAtStartup)                                                                     \
    X(settingsLaunchAtStartupSubtitle)                                                             \
    X(settingsRateApp)                                                                             \
    X(settingsRateAppSubtitle)                                                                     \
    X(settingsStorage)                                                                             \
    X(settingsSystemDefault)                                                                       \
    X(settingsTitle)                                                                               \
    X(settingsTrayIcon)                                                                            \
    X(settingsTrayIconSubtitle)                                                                    \
    X(settingsWindowsSection)                                                                      \
    X(networkDiagnosticsTitle)                                                                     \
    X(networkNoWifi)                                                                               \
    X(networkWifiConnected)                                                                        \
    X(rateMaybeLater)                                                                              \
    X(rateMessage)                                                                                 \
    X(rateOnStore)                                                                                 \
    X(rateSendFeedback)                                                                            \
    X(rateTitle)

// CLDR cardinal plural classes.
enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The CLDR cardinal class of a whole number for a language code ("ar", "en",
// "es", "fr"; any other code is classed like English).
PluralCategory cldrPluralCategory(QStringView languageCode, qint64 count);

// The texts of one language. Each language file fills one of these with
// designated initializers, so a forgotten field fails the build
// (-Wmissing-field-initializers); an empty view means the language has no text
// for that case (plural cases only).
struct AppLocalizationTexts {
#define KITEWAVE_L10N_FIELD(key) QStringView key;
    KITEWAVE_L10N_PLAIN_KEYS(KITEWAVE_L10N_FIELD)
#undef KITEWAVE_L10N_FIELD

    // Texts with one string argument: before + argument + after.
    QStringView homeConnectDirectlyBefore;
    QStringView transferConnectingBefore;
    QStringView transferConnectingAfter;
    QStringView receivedDeleteConfirmBefore;
    QStringView receivedDeleteConfirmAfter;

    // homeFilesCount by plural case; "%1" stands for the decimal count.
    QStringView filesZero;
    QStringView filesOne;
    QStringView filesTwo;
    QStringView filesFew;
    QStringView filesMany;
    QStringView filesOther;
};

// The table of localized texts of one language. Stateless apart from its
// canonical language name.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // "en", "es", "fr" or "ar".
    const QString& localeName() const { return _localeName; }

#define KITEWAVE_L10N_ACCESSOR(key)                                                                \
    QString key() const {                                                                          \
        return _texts.key.toString();                                                              \
    }
    KITEWAVE_L10N_PLAIN_KEYS(KITEWAVE_L10N_ACCESSOR)
#undef KITEWAVE_L10N_ACCESSOR

    // The local device's display name.
    QString homeConnectDirectly(const QString& name) const;
    // The peer's name.
    QString transferConnecting(const QString& name) const;
    // A file name.
    QString receivedDeleteConfirm(const QString& name) const;
    QString homeFilesCount(qint64 count) const;

    // The plural case homeFilesCount uses for a count, after falling back to the
    // cases this language has a text for.
    PluralCategory filesCountCase(qint64 count) const;

    // The names of the keys without arguments, in table order.
    static QStringList plainKeys();
    // The text of a key without arguments by name; empty for an unknown name.
    QString text(QStringView key) const;

protected:
    AppLocalizations(QString localeName, const AppLocalizationTexts& texts)
        : _localeName(std::move(localeName))
        , _texts(texts) {}

private:
    QStringView pluralText(PluralCategory category) const;

    QString _localeName;
    const AppLocalizationTexts& _texts;
};

class AppLocalizationsEn : public AppLocalizations {
public:
    explicit AppLocalizationsEn(QString localeName = QStringLiteral("en"));
};

class AppLocalizationsEs : public AppLocalizations {
public:
    explicit AppLocalizationsEs(QString localeName = QStringLiteral("es"));
};

class AppLocalizationsFr : public AppLocalizations {
public:
    explicit AppLocalizationsFr(QString localeName = QStringLiteral("fr"));
};

class AppLocalizationsAr : public AppLocalizations {
public:
    explicit AppLocalizationsAr(QString localeName = QStringLiteral("ar"));
};

// Thrown by lookupAppLocalizations for a language without a table.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The language codes that have a table, in the order the frame declares them.
QStringList supportedLanguageCodes();

// The language code of a locale ("ar" for ar_EG), lower case; empty for the C locale.
QString languageCodeOf(const QLocale& locale);

// The table for a locale's language code: "ar", "en", "es" or "fr", with
// localeName set to that code. Throws UnsupportedLocaleError for any other.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);
std::unique_ptr<AppLocalizations> lookupAppLocalizations(QStringView languageCode);

// The supported language to show for a language code: the code itself when it
// has a table, English otherwise (also for an empty code).
QString resolveSupportedLanguage(QStringView languageCode);

// Whether a language is written right to left (only Arabic here).
bool isRtlLanguage(QStringView languageCode);

// The loader the frame installs before the toolkit's own ones.
class AppLocalizationsDelegate {
public:
    static bool isSupported(const QLocale& locale);
    // Completes at once: the table is compiled in.
    static std::unique_ptr<AppLocalizations> load(const QLocale& locale);
    static constexpr bool shouldReload() { return false; }
};

// One entry of the language choice offered by the language dialog and settings.
struct AppLanguageOption {
    QString code;
    QString nativeLabel; // the language's name in itself
    QString englishLabel;
};

// "system" first, then the four languages in the order they are offered.
const QList<AppLanguageOption>& appLanguageOptions();

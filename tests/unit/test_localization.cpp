/*
 * Checks the translated text tables and the LocaleProvider that chooses between them. Tables are
 * looked up by language code and give plain texts, texts with one argument and counted texts whose
 * form follows a plural category, which is compared against the CLDR category for the same count.
 * LocaleProvider reads the stored selection through PreferencesStore at construction, works out
 * the language in effect from an injected system locale source, and emits languageChanged and
 * darkModeChanged. Qt Test runs the slots in declaration order over one persistent store, so most
 * provider tests put the selection back to "system" before they end. The first slot needs an empty
 * store and the last one leaves the store failing.
 */
#include "config/preference_keys.h"
#include "l10n/app_localizations.h"
#include "providers/locale_provider.h"
#include "services/preferences_store.h"

#include "test_env.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The four table languages that every plain key is checked against, in this order.
const QStringList languages{u"en"_s, u"es"_s, u"fr"_s, u"ar"_s};

// Builds data row names; an absent locale prints as "none".
QString describe(const std::optional<QLocale>& locale) {
    return locale ? locale->name() : u"none"_s;
}

// Captures the optional by value, so the provider sees the same system locale on every query
// whatever the host is set to; std::nullopt stands for a system that reports no locale.
LocaleProvider::SystemLocaleSource fixedSystem(std::optional<QLocale> locale) {
    return [locale] {
        return locale;
    };
}

// Reads the persisted selection directly from the store; "-" marks "nothing stored" and cannot be
// confused with a real code.
QString storedLanguage() {
    return PreferencesStore::instance()
        .getString(PreferenceKeys::selectedLanguage)
        .value_or(u"-"_s);
}

} // namespace

// Data-driven slots pair a *_data function that fills rows with a slot that reads them through
// QFETCH and runs once per row.
class TestLocalization : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first, while nothing is stored yet.
    void providerDefaults() {
        // A fixed en_US system gives a known effective language of "en" while the choice is
        // "system".
        LocaleProvider provider(fixedSystem(QLocale(u"en_US"_s)));
        // Both spies are connected before the event loop has run once, which is what lets them see
        // the first notification.
        QSignalSpy spy(&provider, &LocaleProvider::languageChanged);
        QSignalSpy darkSpy(&provider, &LocaleProvider::darkModeChanged);
        // With nothing stored, the choice is "system" and no explicit locale is set, so locale()
        // is empty and localeCode() is an empty string.
        QCOMPARE(provider.currentCode(), u"system"_s);
        QCOMPARE(provider.locale(), std::nullopt);
        QCOMPARE(provider.localeCode(), QString());
        QCOMPARE(provider.isDarkMode(), false);
        QCOMPARE(provider.isRTL(), false);
        QCOMPARE(provider.effectiveLanguage(), u"en"_s);
        // Listeners connected right after construction are told once.
        QVERIFY(spy.wait(1000));
        // spy.wait returns on the first emission, so these counts show that exactly one
        // languageChanged and one darkModeChanged arrived in that first event loop pass.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(darkSpy.count(), 1);
        // The same value has to be readable through the Qt meta-object property system, which is
        // how QML sees it.
        QCOMPARE(provider.property("currentCode").toString(), u"system"_s);
    }

    // Each row gives a language, a count and the full expected text; rows are named like "ar 103".
    void filesCount_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        const auto row = [](const QString& language, qint64 count, const QString& expected) {
            QTest::addRow("%s %lld", qPrintable(language), count) << language << count << expected;
        };
        // English and the other languages have their own zero text with no number in it.
        row(u"en"_s, 0, u"No files"_s);
        row(u"en"_s, 1, u"1 file"_s);
        row(u"en"_s, 2, u"2 files"_s);
        row(u"en"_s, 1000000, u"1000000 files"_s);
        row(u"es"_s, 0, u"Ningún archivo"_s);
        row(u"es"_s, 1, u"1 archivo"_s);
        row(u"es"_s, 2, u"2 archivos"_s);
        row(u"es"_s, 1000000, u"1000000 archivos"_s);
        row(u"fr"_s, 0, u"Aucun fichier"_s);
        row(u"fr"_s, 1, u"1 fichier"_s);
        row(u"fr"_s, 2, u"2 fichiers"_s);
        row(u"fr"_s, 1000000, u"1000000 fichiers"_s);
        // Arabic zero, one and two each have their own wording without a digit.
        row(u"ar"_s, 0, u"لا توجد ملفات"_s);
        row(u"ar"_s, 1, u"ملف واحد"_s);
        row(u"ar"_s, 2, u"ملفان"_s);
        // Few class: the count modulo 100 is in 3..10, e.g. 103 gives 3 and 210 gives 10.
        for (const qint64 few : {3, 10, 103, 210}) {
            row(u"ar"_s, few, QString::number(few) + u" ملفات"_s);
        }
        // Many class: the count modulo 100 is in 11..99, e.g. 111 gives 11 and 1099 gives 99.
        for (const qint64 many : {11, 99, 111, 1099}) {
            row(u"ar"_s, many, QString::number(many) + u" ملفاً"_s);
        }
        // Other class: the count modulo 100 is 0, 1 or 2 above 99, e.g. 101 gives 1, so 101 does
        // not take the "one" wording.
        for (const qint64 other : {100, 101, 102, 200, 1000}) {
            row(u"ar"_s, other, QString::number(other) + u" ملف"_s);
        }
    }
    void filesCount() {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        // homeFilesCount picks the form from the count and puts the number into it.
        QCOMPARE(lookupAppLocalizations(language)->homeFilesCount(count), expected);
    }

    // Compares the plain CLDR category for a count with the case the table actually uses, which
    // can differ when a table has an explicit zero form or lacks a many form.
    void cldrClasses_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<PluralCategory>("cldr");
        QTest::addColumn<PluralCategory>("used");
        using P = PluralCategory;
        QTest::newRow("en 2") << u"en"_s << qint64(2) << P::Other << P::Other;
        // French 0 is CLDR One, but the table's own zero form takes priority.
        QTest::newRow("fr 0") << u"fr"_s << qint64(0) << P::One << P::Zero;
        // CLDR gives Many for French and Spanish millions, but these tables have no many form, so
        // Other is used.
        QTest::newRow("fr 1000000") << u"fr"_s << qint64(1000000) << P::Many << P::Other;
        QTest::newRow("es 2000000") << u"es"_s << qint64(2000000) << P::Many << P::Other;
        // Spanish 0 is CLDR Other; the table uses its zero form instead.
        QTest::newRow("es 0") << u"es"_s << qint64(0) << P::Other << P::Zero;
        QTest::newRow("ar 0") << u"ar"_s << qint64(0) << P::Zero << P::Zero;
        QTest::newRow("ar 2") << u"ar"_s << qint64(2) << P::Two << P::Two;
        QTest::newRow("ar 102") << u"ar"_s << qint64(102) << P::Other << P::Other;
        // Arabic 105 is Few because 105 mod 100 is 5; 150 is Many because 150 mod 100 is 50; 102
        // is Other because 102 mod 100 is 2.
        QTest::newRow("ar 105") << u"ar"_s << qint64(105) << P::Few << P::Few;
        QTest::newRow("ar 150") << u"ar"_s << qint64(150) << P::Many << P::Many;
    }
    void cldrClasses() {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(PluralCategory, cldr);
        QFETCH(PluralCategory, used);
        QCOMPARE(cldrPluralCategory(language, count), cldr);
        QCOMPARE(lookupAppLocalizations(language)->filesCountCase(count), used);
    }

    // Every key has a text in every language, reachable by accessor and by name.
    void everyKeyInEveryLanguage_data() {
        QTest::addColumn<QString>("key");
        const QStringList keys = AppLocalizations::plainKeys();
        // Pins the number of plain keys, so adding or removing a key also means changing this
        // count; the size of the provider's texts map is checked against the same list.
        QCOMPARE(keys.size(), 50);
        for (const QString& key : keys) {
            QTest::newRow(qPrintable(key)) << key;
        }
    }
    void everyKeyInEveryLanguage() {
        QFETCH(QString, key);
        QStringList seen;
        for (const QString& language : languages) {
            const QString text = lookupAppLocalizations(language)->text(key);
            QVERIFY2(!text.isEmpty(), qPrintable(language));
            // Rejects texts made only of whitespace and texts with leading or trailing whitespace.
            QVERIFY2(!text.trimmed().isEmpty() && text == text.trimmed(), qPrintable(language));
            seen << text;
        }
        // The key is known, and the English text differs from at least one other.
        QVERIFY(seen.removeDuplicates() < 3);
    }

    // The accessors are called here, while the rows are built, so the test slot only compares the
    // two strings.
    void texts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto en = lookupAppLocalizations(u"en");
        const auto es = lookupAppLocalizations(u"es");
        const auto fr = lookupAppLocalizations(u"fr");
        const auto ar = lookupAppLocalizations(u"ar");
        QTest::newRow("en back") << u"en"_s << en->commonBack() << u"Back"_s;
        QTest::newRow("en ip copied")
            << u"en"_s << en->homeIpCopied() << u"IP address copied to clipboard!"_s;
        QTest::newRow("es add") << u"es"_s << es->homeAdd() << u"AÑADIR"_s;
        QTest::newRow("fr ready") << u"fr"_s << fr->homeReady()
                                  << u"Prêt pour l'envoi et la réception"_s;
        QTest::newRow("ar settings") << u"ar"_s << ar->settingsTitle() << u"الإعدادات"_s;
        QTest::newRow("ar rate title") << u"ar"_s << ar->rateTitle() << u"هل أعجبك Kitewave؟"_s;
        // Lookup by accessor name gives the same text as the accessor.
        QTest::newRow("by name") << u"fr"_s << fr->text(u"networkNoWifi")
                                 << u"Pas de Wi-Fi (Aide)"_s;
        // An unknown name yields a null QString instead of throwing.
        QTest::newRow("unknown name") << u"en"_s << en->text(u"nope") << QString();

        // Each language puts the argument in its own position within the sentence.
        QTest::newRow("en direct")
            << u"en"_s << en->homeConnectDirectly(u"Desk"_s) << u"Connect directly to Desk"_s;
        QTest::newRow("es direct")
            << u"es"_s << es->homeConnectDirectly(u"Desk"_s) << u"Conectar directamente a Desk"_s;
        QTest::newRow("fr direct") << u"fr"_s << fr->homeConnectDirectly(u"Desk"_s)
                                   << u"Se connecter directement à Desk"_s;
        QTest::newRow("ar direct")
            << u"ar"_s << ar->homeConnectDirectly(u"Desk"_s) << u"الاتصال مباشرة بـ Desk"_s;
        QTest::newRow("en connecting")
            << u"en"_s << en->transferConnecting(u"Pad"_s) << u"Connecting to Pad..."_s;
        QTest::newRow("es connecting")
            << u"es"_s << es->transferConnecting(u"Pad"_s) << u"Conectando con Pad..."_s;
        QTest::newRow("fr connecting")
            << u"fr"_s << fr->transferConnecting(u"Pad"_s) << u"Connexion à Pad..."_s;
        QTest::newRow("ar connecting")
            << u"ar"_s << ar->transferConnecting(u"Pad"_s) << u"جارٍ الاتصال بـ Pad..."_s;
        QTest::newRow("en delete")
            << u"en"_s << en->receivedDeleteConfirm(u"a.txt"_s)
            << u"Are you sure you want to delete \"a.txt\"? This cannot be undone."_s;
        QTest::newRow("es delete")
            << u"es"_s << es->receivedDeleteConfirm(u"a.txt"_s)
            << u"¿Estás seguro de que deseas eliminar \"a.txt\"? Esta acción no se puede deshacer."_s;
        // French wraps the file name in guillemets with spaces, while the other languages use
        // double quotes.
        QTest::newRow("fr delete")
            << u"fr"_s << fr->receivedDeleteConfirm(u"a.txt"_s)
            << u"Voulez-vous vraiment supprimer « a.txt » ? Cette action est irréversible."_s;
        QTest::newRow("ar delete")
            << u"ar"_s << ar->receivedDeleteConfirm(u"a.txt"_s)
            << u"هل أنت متأكد من رغبتك في حذف \"a.txt\"؟ لا يمكن التراجع عن هذا الإجراء."_s;
    }
    void texts() {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void lookup_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("localeName"); // empty: unsupported
        // Only the language part matters, so any region of a supported language maps to its bare
        // code.
        QTest::newRow("ar_EG") << QLocale(u"ar_EG"_s) << u"ar"_s;
        QTest::newRow("en_GB") << QLocale(u"en_GB"_s) << u"en"_s;
        QTest::newRow("es_MX") << QLocale(u"es_MX"_s) << u"es"_s;
        QTest::newRow("fr_CA") << QLocale(u"fr_CA"_s) << u"fr"_s;
        QTest::newRow("de_DE") << QLocale(u"de_DE"_s) << QString();
        // The C locale counts as unsupported, the same as German.
        QTest::newRow("C") << QLocale::c() << QString();
    }
    void lookup() {
        QFETCH(QLocale, locale);
        QFETCH(QString, localeName);
        QCOMPARE(AppLocalizationsDelegate::isSupported(locale), !localeName.isEmpty());
        // shouldReload is expected to be false for every row.
        QCOMPARE(AppLocalizationsDelegate::shouldReload(), false);
        if (localeName.isEmpty()) {
            // Loading an unsupported locale throws instead of falling back, unlike
            // resolveSupportedLanguage.
            QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError,
                                     AppLocalizationsDelegate::load(locale));
            return;
        }
        const std::unique_ptr<AppLocalizations> table = AppLocalizationsDelegate::load(locale);
        QCOMPARE(table->localeName(), localeName);
        // languageCodeOf drops the region, and the bare code resolves to the same name the loaded
        // table reports.
        QCOMPARE(resolveSupportedLanguage(languageCodeOf(locale)), localeName);
    }

    void lookupErrorAndFallback() {
        try {
            lookupAppLocalizations(u"de");
            // Only reached if the lookup did not throw.
            QFAIL("no error");
        } catch (const UnsupportedLocaleError& error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.startsWith(
                         u"AppLocalizations.delegate failed to load unsupported locale"_s),
                     qPrintable(message));
            // The message names the rejected code in double quotes.
            QVERIFY(message.contains(u"\"de\""_s));
        }
        // Each language code gives its own concrete table subclass.
        QVERIFY(dynamic_cast<AppLocalizationsAr*>(lookupAppLocalizations(u"ar").get()));
        QVERIFY(dynamic_cast<AppLocalizationsEs*>(lookupAppLocalizations(u"es").get()));
        // Supported codes come in alphabetical order, unlike the language options list.
        QCOMPARE(supportedLanguageCodes(), (QStringList{u"ar"_s, u"en"_s, u"es"_s, u"fr"_s}));
        // Unsupported and empty codes both resolve to English.
        QCOMPARE(resolveSupportedLanguage(u"de"), u"en"_s);
        QCOMPARE(resolveSupportedLanguage(u""), u"en"_s);
        QCOMPARE(resolveSupportedLanguage(u"fr"), u"fr"_s);
        QCOMPARE(isRtlLanguage(u"ar"), true);
        // Only Arabic counts as right-to-left here; Hebrew is not a table language and reports
        // false.
        for (const QStringView code : {u"en", u"es", u"fr", u"he", u""}) {
            QCOMPARE(isRtlLanguage(code), false);
        }
    }

    // Options come in menu order with "system" first; its native and English labels are the same.
    void languageOptions() {
        QStringList lines;
        for (const AppLanguageOption& option : appLanguageOptions()) {
            lines << option.code + u'|' + option.nativeLabel + u'|' + option.englishLabel;
        }
        QCOMPARE(lines, (QStringList{u"system|System Default|System Default"_s,
                                     u"en|English|English"_s, u"fr|Français|French"_s,
                                     u"ar|العربية|Arabic"_s, u"es|Español|Spanish"_s}));
    }

    void saveAndReload() {
        {
            LocaleProvider provider(fixedSystem(QLocale(u"en_US"_s)));
            // Lets the construction-time notifications fire before the spies are attached, so the
            // counts below cover only the calls in this block.
            QTest::qWait(0);
            QSignalSpy spy(&provider, &LocaleProvider::languageChanged);
            QSignalSpy darkSpy(&provider, &LocaleProvider::darkModeChanged);
            // A successful save returns true and emits languageChanged alone.
            QVERIFY(provider.setLanguage(u"fr"_s));
            QCOMPARE(spy.count(), 1);
            QCOMPARE(darkSpy.count(), 0);
            QCOMPARE(provider.currentCode(), u"fr"_s);
            // Dark mode has its own signal and does not re-emit languageChanged.
            provider.toggleDarkMode(true);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(darkSpy.count(), 1);
            QCOMPARE(provider.isDarkMode(), true);
            provider.toggleDarkMode(true); // sets, does not flip
            QCOMPARE(provider.isDarkMode(), true);
        }
        // The selection outlives the provider because it lives in the store.
        QCOMPARE(storedLanguage(), u"fr"_s);
        {
            // A new provider restores both the language and dark mode from the store at
            // construction.
            LocaleProvider provider(fixedSystem(QLocale(u"en_US"_s)));
            QCOMPARE(provider.currentCode(), u"fr"_s);
            QCOMPARE(provider.localeCode(), u"fr"_s);
            QCOMPARE(provider.isDarkMode(), true);
            QCOMPARE(provider.effectiveLanguage(), u"fr"_s);
            // Puts back "system" and light mode so that later slots start from defaults.
            QVERIFY(provider.setLanguage(u"system"_s));
            provider.toggleDarkMode(false);
        }
        QCOMPARE(storedLanguage(), u"system"_s);
        // Confirms that the reset reached the store.
        LocaleProvider provider(fixedSystem(QLocale(u"en_US"_s)));
        QCOMPARE(provider.currentCode(), u"system"_s);
        QCOMPARE(provider.isDarkMode(), false);
    }

    // Values are written to the store directly, so a provider built afterwards with an es_ES
    // system shows how it reads them.
    void storedValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("currentCode");
        QTest::addColumn<QString>("effective");
        // An empty stored value is treated as "system" and follows the system, which gives "es".
        QTest::newRow("empty") << QString() << u"system"_s << u"es"_s;
        QTest::newRow("system") << u"system"_s << u"system"_s << u"es"_s;
        QTest::newRow("ar") << u"ar"_s << u"ar"_s << u"ar"_s;
        // An unsupported stored code is kept as the choice, but the language in effect falls back
        // to English.
        QTest::newRow("unsupported") << u"de"_s << u"de"_s << u"en"_s;
    }
    void storedValues() {
        QFETCH(QString, stored);
        QFETCH(QString, currentCode);
        QFETCH(QString, effective);
        // The write has to come first, because the provider reads the store only when it is
        // constructed.
        QVERIFY(PreferencesStore::instance().setString(PreferenceKeys::selectedLanguage, stored));
        const LocaleProvider provider(fixedSystem(QLocale(u"es_ES"_s)));
        QCOMPARE(provider.currentCode(), currentCode);
        QCOMPARE(provider.effectiveLanguage(), effective);
        // Resets the store for the rows and slots that follow.
        QVERIFY(
            PreferencesStore::instance().setString(PreferenceKeys::selectedLanguage, u"system"_s));
    }

    void rightToLeft_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<std::optional<QLocale>>("system");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("effective");
        // Row names read like "ar on none" or "system on fr_CA".
        const auto row = [](const QString& choice, std::optional<QLocale> system, bool rtl,
                            const QString& effective) {
            QTest::addRow("%s on %s", qPrintable(choice), qPrintable(describe(system)))
                << choice << system << rtl << effective;
        };
        row(u"system"_s, QLocale(u"ar_EG"_s), true, u"ar"_s);
        row(u"system"_s, QLocale(u"fr_FR"_s), false, u"fr"_s);
        row(u"system"_s, QLocale(u"de_DE"_s), false, u"en"_s);
        // By the language code alone: the region does not matter.
        row(u"system"_s, QLocale(u"fr_CA"_s), false, u"fr"_s);
        row(u"system"_s, QLocale(u"pt_BR"_s), false, u"en"_s);
        row(u"system"_s, QLocale(u"es_MX"_s), false, u"es"_s);
        row(u"system"_s, QLocale(u"ar_MA"_s), true, u"ar"_s);
        row(u"system"_s, QLocale::c(), false, u"en"_s);
        // With no system locale, following the system gives English.
        row(u"system"_s, std::nullopt, false, u"en"_s);
        // An explicit Arabic choice is right-to-left whatever the system locale is, even none.
        row(u"ar"_s, QLocale(u"en_US"_s), true, u"ar"_s);
        row(u"ar"_s, std::nullopt, true, u"ar"_s);
        // An explicit English choice overrides an Arabic system.
        row(u"en"_s, QLocale(u"ar_EG"_s), false, u"en"_s);
    }
    void rightToLeft() {
        QFETCH(QString, choice);
        QFETCH(std::optional<QLocale>, system);
        QFETCH(bool, rtl);
        QFETCH(QString, effective);
        LocaleProvider provider(fixedSystem(system));
        // setLanguage also persists the choice, hence the reset to "system" at the end of each
        // row.
        QVERIFY(provider.setLanguage(choice));
        QCOMPARE(provider.currentCode(), choice);
        QCOMPARE(provider.isRTL(), rtl);
        // The isRTL property that QML reads has to agree with isRTL().
        QCOMPARE(provider.property("isRTL").toBool(), rtl);
        QCOMPARE(provider.effectiveLanguage(), effective);
        QVERIFY(provider.setLanguage(u"system"_s));
    }

    // The texts QML binds to are those of the language in effect, told anew
    // with every change of it.
    void textsFollowTheLanguage() {
        // A fr_CA system makes French the language in effect while following the system.
        LocaleProvider provider(fixedSystem(QLocale(u"fr_CA"_s)));
        QTest::qWait(0);
        QSignalSpy spy(&provider, &LocaleProvider::languageChanged);
        // Maps every plain key name to its text in the language in effect.
        QVariantMap texts = provider.property("texts").toMap();
        QCOMPARE(texts.size(), AppLocalizations::plainKeys().size());
        QCOMPARE(texts.value(u"rateTitle"_s).toString(), u"Vous appréciez Kitewave ?"_s);
        // plural and textWith reach counted and one-argument texts by key name.
        QCOMPARE(provider.plural(u"homeFilesCount"_s, 0), u"Aucun fichier"_s);
        QCOMPARE(provider.textWith(u"transferConnecting"_s, u"Box"_s), u"Connexion à Box..."_s);

        // One explicit change gives one notification and a refreshed texts map.
        QVERIFY(provider.setLanguage(u"ar"_s));
        QCOMPARE(spy.count(), 1);
        texts = provider.property("texts").toMap();
        QCOMPARE(texts.value(u"rateTitle"_s).toString(), u"هل أعجبك Kitewave؟"_s);
        QCOMPARE(provider.plural(u"homeFilesCount"_s, 2), u"ملفان"_s);
        // 11 takes the Arabic many form and 103 takes the few form, as in filesCount.
        QCOMPARE(provider.plural(u"homeFilesCount"_s, 11), u"11 ملفاً"_s);
        QCOMPARE(provider.plural(u"homeFilesCount"_s, 103), u"103 ملفات"_s);

        QVERIFY(provider.setLanguage(u"system"_s));
        // Going back to "system" is a second change and brings French back.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(provider.property("texts").toMap().value(u"commonBack"_s).toString(), u"Retour"_s);
        // A plain key used as a plural or with an argument gives an empty string.
        QCOMPARE(provider.plural(u"rateTitle"_s, 1), QString());
        QCOMPARE(provider.textWith(u"rateTitle"_s, u"x"_s), QString());
        QCOMPARE(provider.textWith(u"homeConnectDirectly"_s, u"Den"_s),
                 u"Se connecter directement à Den"_s);

        QStringList options;
        // QML gets each option as a map holding its code and native label.
        for (const QVariant& option : provider.property("languageOptions").toList()) {
            options.append(option.toMap().value(u"code"_s).toString() + u'|' +
                           option.toMap().value(u"label"_s).toString());
        }
        QCOMPARE(options, (QStringList{u"system|System Default"_s, u"en|English"_s,
                                       u"fr|Français"_s, u"ar|العربية"_s, u"es|Español"_s}));
    }

    // A system language change reaches the listeners only while following it.
    void systemLanguageChange() {
        LocaleProvider provider(fixedSystem(QLocale(u"ar_EG"_s)));
        QTest::qWait(0);
        QSignalSpy spy(&provider, &LocaleProvider::languageChanged);
        // A LocaleChange event sent to the application while following the system gives one
        // languageChanged.
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        QCOMPARE(spy.count(), 1);
        QVERIFY(provider.setLanguage(u"es"_s));
        // Drops the notification from setLanguage itself, so that only the reactions to system
        // changes are counted.
        spy.clear();
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        // With an explicit choice, neither the event nor a direct didChangeLocales call notifies
        // listeners.
        provider.didChangeLocales();
        QCOMPARE(spy.count(), 0);
        QVERIFY(provider.setLanguage(u"system"_s));
    }

    // Last: with the settings file made unwritable, the flag stays in effect for the
    // run and the failure is logged; a failed language write tells nobody.
    void saveFailures() {
        LocaleProvider provider(fixedSystem(QLocale(u"en_US"_s)));
        QTest::qWait(0);
        // Path of the user-scope INI file for these names, where the test expects the store to
        // write.
        const QString file =
            QSettings(QSettings::IniFormat, QSettings::UserScope, u"Kitewave"_s, u"kitewave"_s)
                .fileName();
        // Removal must succeed, which shows that earlier slots really wrote this file.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file)); // a folder where the file should be: writes fail
        // Collects log output for as long as it is alive.
        LogCapture log;
        QSignalSpy spy(&provider, &LocaleProvider::languageChanged);
        QSignalSpy darkSpy(&provider, &LocaleProvider::darkModeChanged);
        // Dark mode is changed and announced in memory even though it cannot be saved.
        provider.toggleDarkMode(true);
        const bool languageSaved = provider.setLanguage(u"ar"_s);
        // The folder is removed before any check, so a failing assertion cannot leave it in place.
        QVERIFY(QDir(file).removeRecursively());
        QCOMPARE(provider.isDarkMode(), true);
        QVERIFY2(log.contains(u"[LocaleProvider] Error saving dark mode: "_s),
                 qPrintable(log.lines().join(u'\n')));
        QCOMPARE(languageSaved, false);
        // One dark-mode notification despite the failed save; the failed language save emitted
        // none.
        QCOMPARE(darkSpy.count(), 1);
        QCOMPARE(spy.count(), 0);
        // The store reports every later write as failed too, so this stays last.
    }
};

KITEWAVE_TEST_MAIN(TestLocalization)
#include "test_localization.moc"

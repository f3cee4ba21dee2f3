/*
 * Turns a count into a CLDR plural class, builds the texts that take an argument, and maps
 * language codes to one of four compiled-in text tables. A table is read through the `_texts`
 * reference that each subclass hands to the base. `homeFilesCount` asks `filesCountCase` for a
 * class, then `pluralText` gives the pattern, then the first "%1" is replaced by the count.
 * `lookupAppLocalizations` lowers the code before matching and throws for any other code.
 * `resolveSupportedLanguage` is the non-throwing counterpart and falls back to English.
 */
#include "l10n/app_localizations.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

PluralCategory cldrPluralCategory(QStringView languageCode, qint64 count) {
    // The sign is dropped, so -3 is classed like 3.
    const qint64 n = count < 0 ? -count : count;
    if (languageCode == u"ar") {
        if (n == 0) {
            return PluralCategory::Zero;
        }
        if (n == 1) {
            return PluralCategory::One;
        }
        if (n == 2) {
            return PluralCategory::Two;
        }
        // Beyond two, Arabic classes by the last two digits: 103 has rest 3 and is Few, 111 has
        // rest 11 and is Many, while 100 and 102 have rests 0 and 2 and are Other.
        const qint64 rest = n % 100;
        if (rest >= 3 && rest <= 10) {
            return PluralCategory::Few;
        }
        if (rest >= 11 && rest <= 99) {
            return PluralCategory::Many;
        }
        return PluralCategory::Other;
    }
    if (languageCode == u"fr" || languageCode == u"es") {
        // French: one for 0 and 1; Spanish: one for 1. Both: many for whole
        // millions (1000000, 2000000, ...).
        if (n == 1 || (n == 0 && languageCode == u"fr")) {
            return PluralCategory::One;
        }
        // The n != 0 test keeps Spanish zero out of Many, since 0 % 1000000 is 0. For example
        // 2000000 is Many, while 1500000 is Other.
        if (n != 0 && n % 1000000 == 0) {
            return PluralCategory::Many;
        }
        return PluralCategory::Other;
    }
    // English, an empty code and every unlisted code land here.
    return n == 1 ? PluralCategory::One : PluralCategory::Other;
}

// The `%` operator builds the result by concatenation. This text has only a before part, so the
// name ends the string.
QString AppLocalizations::homeConnectDirectly(const QString& name) const {
    return _texts.homeConnectDirectlyBefore % name;
}

QString AppLocalizations::transferConnecting(const QString& name) const {
    return _texts.transferConnectingBefore % name % _texts.transferConnectingAfter;
}

QString AppLocalizations::receivedDeleteConfirm(const QString& name) const {
    return _texts.receivedDeleteConfirmBefore % name % _texts.receivedDeleteConfirmAfter;
}

// The return after the switch covers a category value outside the six enumerators.
QStringView AppLocalizations::pluralText(PluralCategory category) const {
    switch (category) {
    case PluralCategory::Zero:
        return _texts.filesZero;
    case PluralCategory::One:
        return _texts.filesOne;
    case PluralCategory::Two:
        return _texts.filesTwo;
    case PluralCategory::Few:
        return _texts.filesFew;
    case PluralCategory::Many:
        return _texts.filesMany;
    case PluralCategory::Other:
        return _texts.filesOther;
    }
    return _texts.filesOther;
}

// Zero and one are decided before any language rule, so French 0 uses `filesZero` rather than its
// CLDR class One. Two is taken directly only when the table has a `filesTwo` text. Otherwise 2
// goes through the CLDR rules, and for "ar" those still return Two; that Two then falls back to
// Few, or to Other if Few is empty too. For example, Spanish 1000000 is Many, and with `filesMany`
// empty it falls back to Other.
PluralCategory AppLocalizations::filesCountCase(qint64 count) const {
    PluralCategory category = PluralCategory::Other;
    if (count == 0) {
        category = PluralCategory::Zero;
    } else if (count == 1) {
        category = PluralCategory::One;
    } else if (count == 2 && !_texts.filesTwo.isEmpty()) {
        category = PluralCategory::Two;
    } else {
        // `_localeName` serves as the language code here, so its value decides which CLDR rules
        // apply.
        category = cldrPluralCategory(_localeName, count);
    }
    // A case without a text falls back: two to few, then to other; few and
    // many (and zero or one, which every table has) to other.
    if (pluralText(category).isEmpty() && category == PluralCategory::Two) {
        category = PluralCategory::Few;
    }
    if (pluralText(category).isEmpty()) {
        category = PluralCategory::Other;
    }
    return category;
}

// Only the first "%1" is replaced, and a pattern without it is returned unchanged, for example "No
// files". With "%1 files" and a count of 5, the index is 0, so the result is "" + "5" + " files".
QString AppLocalizations::homeFilesCount(qint64 count) const {
    const QStringView pattern = pluralText(filesCountCase(count));
    const qsizetype at = pattern.indexOf(u"%1");
    if (at < 0) {
        return pattern.toString();
    }
    return pattern.first(at) % QString::number(count) % pattern.sliced(at + 2);
}

// Each key name is stringified in `KITEWAVE_L10N_PLAIN_KEYS` order, which is also the field and
// accessor order.
QStringList AppLocalizations::plainKeys() {
    return {
#define KITEWAVE_L10N_NAME(name) QStringLiteral(#name),
        KITEWAVE_L10N_PLAIN_KEYS(KITEWAVE_L10N_NAME)
#undef KITEWAVE_L10N_NAME
    };
}

// Compares the key with each name in turn, case-sensitively. If no name matches, it falls through
// to an empty string.
QString AppLocalizations::text(QStringView key) const {
#define KITEWAVE_L10N_MATCH(name)                                                                  \
    if (key == QLatin1StringView(#name)) {                                                         \
        return _texts.name.toString();                                                             \
    }
    KITEWAVE_L10N_PLAIN_KEYS(KITEWAVE_L10N_MATCH)
#undef KITEWAVE_L10N_MATCH
    return {};
}

QStringList supportedLanguageCodes() {
    return {u"ar"_s, u"en"_s, u"es"_s, u"fr"_s};
}

// The C locale and AnyLanguage have no language code and yield an empty string. Otherwise the code
// is lowered, so ar_EG gives "ar".
QString languageCodeOf(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        return {};
    }
    return QLocale::languageToCode(locale.language()).toLower();
}

// Matching is case-insensitive because the code is lowered first. The lowered form becomes
// `localeName`, so "AR" yields an Arabic table named "ar". An empty code throws, and the message
// quotes the code as it was passed in.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(QStringView languageCode) {
    const QString code = languageCode.toString().toLower();
    if (code == u"ar") {
        return std::make_unique<AppLocalizationsAr>(code);
    }
    if (code == u"en") {
        return std::make_unique<AppLocalizationsEn>(code);
    }
    if (code == u"es") {
        return std::make_unique<AppLocalizationsEs>(code);
    }
    if (code == u"fr") {
        return std::make_unique<AppLocalizationsFr>(code);
    }
    throw UnsupportedLocaleError(
        QString(u"AppLocalizations.delegate failed to load unsupported locale \""_s % languageCode %
                u"\"."_s)
            .toStdString());
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
    return lookupAppLocalizations(languageCodeOf(locale));
}

// For example, "FR" gives "fr", while "de" and "" both give "en".
QString resolveSupportedLanguage(QStringView languageCode) {
    const QString code = languageCode.toString().toLower();
    return supportedLanguageCodes().contains(code) ? code : u"en"_s;
}

// The comparison ignores case, so "AR" is also right to left.
bool isRtlLanguage(QStringView languageCode) {
    return languageCode.compare(u"ar", Qt::CaseInsensitive) == 0;
}

// This shares `languageCodeOf` and the four codes with `load`, so a locale reported as supported
// never makes `load` throw.
bool AppLocalizationsDelegate::isSupported(const QLocale& locale) {
    return supportedLanguageCodes().contains(languageCodeOf(locale));
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale) {
    return lookupAppLocalizations(locale);
}

// The list is a function-local static, built on the first call and returned by reference
// afterwards. Its order differs from `supportedLanguageCodes`.
const QList<AppLanguageOption>& appLanguageOptions() {
    static const QList<AppLanguageOption> options{
        {u"system"_s, u"System Default"_s, u"System Default"_s},
        {u"en"_s, u"English"_s, u"English"_s},
        {u"fr"_s, u"Français"_s, u"French"_s},
        {u"ar"_s, u"العربية"_s, u"Arabic"_s},
        {u"es"_s, u"Español"_s, u"Spanish"_s},
    };
    return options;
}

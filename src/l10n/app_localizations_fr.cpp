/*
 * Supplies the French interface texts as one constant table that the French localization class
 * hands to its AppLocalizations base together with the locale name. Each member is a complete
 * UTF-16 literal, except the Before/After pairs, which hold the text placed before and after an
 * inserted value, such as "Connexion à " and "...". The file-count texts are split by plural form:
 * only the zero, one and other forms are filled here, and the other form carries %1 where the
 * number goes.
 */
#include "l10n/app_localizations.h"

// The French texts.
namespace {

// Designated initializers must follow the member order declared in AppLocalizationTexts, so a new
// text goes at its declared position rather than at the end. The anonymous namespace keeps this
// table private to the file, so each language file can use the same name. filesTwo, filesFew and
// filesMany are deliberately empty.
constexpr AppLocalizationTexts texts{
    .commonBack = u"Retour",
    .commonCancel = u"Annuler",
    .commonDelete = u"Supprimer",
    .commonOpen = u"Ouvrir",
    .homeAdd = u"AJOUTER",
    .homeCameraPermissionRequired =
        u"L'autorisation de la caméra est requise pour scanner les codes QR.",
    .homeConnectByIp = u"Connexion par IP",
    .homeDrag = u"GLISSER",
    .homeDragAll = u"TOUT GLISSER",
    .homeDragHintMultiple = u"Glissez fichier par fichier ou le bandeau pour tout envoyer",
    .homeDragHintSingle = u"Glissez la carte vers un appareil ou le bord pour envoyer",
    .homeIpCopied = u"Adresse IP copiée dans le presse-papiers !",
    .homeQrCode = u"Code QR",
    .homeReady = u"Prêt pour l'envoi et la réception",
    .homeReceive = u"RECEVOIR",
    .homeReceiveSubtitle = u"Rendre votre appareil détectable",
    .homeScanQr = u"Scanner le QR",
    .homeScanToConnect = u"Scanner pour se connecter",
    .homeSearching = u"Recherche d'appareils à proximité...",
    .homeSend = u"ENVOYER",
    .homeSendSubtitle = u"Partager des fichiers avec les appareils à proximité",
    .receivedDeleteTitle = u"Supprimer le fichier ?",
    .receivedEmptySubtitle =
        u"Les fichiers que vous recevez d'appareils à proximité apparaîtront ici.",
    .receivedEmptyTitle = u"Aucun fichier reçu pour l'instant",
    .receivedOpenFolder = u"Ouvrir le dossier",
    .receivedSearchHint = u"Rechercher parmi les fichiers reçus...",
    .receivedTitle = u"Fichiers reçus",
    .settingsAppFolder = u"Dossier Kitewave",
    .settingsAppLanguage = u"LANGUE DE L'APPLICATION",
    .settingsDeviceName = u"NOM DE L'APPAREIL",
    .settingsDeviceNameHint = u"Entrez le nom de votre appareil",
    .settingsEnabled = u"ACTIVÉ",
    .settingsLaunchAtStartup = u"Lancer au démarrage de Windows",
    .settingsLaunchAtStartupSubtitle =
        u"Démarrer Kitewave automatiquement en arrière-plan au démarrage du PC",
    .settingsRateApp = u"Évaluer Kitewave",
    .settingsRateAppSubtitle = u"Laissez un avis pour soutenir le développement continu",
    .settingsStorage = u"STOCKAGE ET TÉLÉCHARGEMENTS",
    .settingsSystemDefault = u"Langue du système",
    .settingsTitle = u"Paramètres",
    .settingsTrayIcon = u"Icône dans la zone de notification",
    .settingsTrayIconSubtitle = u"Fermer la fenêtre réduit Kitewave dans la barre des tâches pour "
                                u"continuer à recevoir des fichiers",
    .settingsWindowsSection = u"PARAMÈTRES WINDOWS ET BARRE DES TÂCHES",
    .networkDiagnosticsTitle = u"Diagnostic réseau",
    .networkNoWifi = u"Pas de Wi-Fi (Aide)",
    .networkWifiConnected = u"Wi-Fi connecté",
    .rateMaybeLater = u"Plus tard",
    .rateMessage = u"Si vous aimez le partage direct ultra-rapide et hors-ligne, prenez un instant "
                   u"pour nous laisser une note sur le Store !",
    .rateOnStore = u"Noter sur le Store",
    .rateSendFeedback = u"Envoyer un commentaire",
    .rateTitle = u"Vous appréciez Kitewave ?",
    .homeConnectDirectlyBefore = u"Se connecter directement à ",
    .transferConnectingBefore = u"Connexion à ",
    .transferConnectingAfter = u"...",
    .receivedDeleteConfirmBefore = u"Voulez-vous vraiment supprimer « ",
    .receivedDeleteConfirmAfter = u" » ? Cette action est irréversible.",
    .filesZero = u"Aucun fichier",
    .filesOne = u"1 fichier",
    .filesTwo = {},  // none
    .filesFew = {},  // none
    .filesMany = {}, // none
    .filesOther = u"%1 fichiers",
};

} // namespace

// The locale name is moved through to the base, so the caller's string is taken once and not
// copied again here.
AppLocalizationsFr::AppLocalizationsFr(QString localeName)
    : AppLocalizations(std::move(localeName), texts) {}

/*
 * Supplies the English text table and the constructor that binds it. The base class keeps only a
 * reference to `texts`, so every accessor, `text()` lookup and plural choice for English reads
 * these views. The plural fields give English only a zero, a one and an other text;
 * `filesCountCase` falls back to these when a count is classed Two, Few or Many.
 */
#include "l10n/app_localizations.h"

// The English texts.
namespace {

// Designated initializers must follow the declaration order of `AppLocalizationTexts`: the plain
// keys in macro order, then the argument parts, then the plural texts. The literals have static
// storage, so the views never dangle. With `filesTwo` empty, a count of 2 goes through the English
// CLDR rule to Other and shows "2 files". A count of 0 shows "No files", which has no "%1" and so
// carries no number.
constexpr AppLocalizationTexts texts{
    .commonBack = u"Back",
    .commonCancel = u"Cancel",
    .commonDelete = u"Delete",
    .commonOpen = u"Open",
    .homeAdd = u"ADD",
    .homeCameraPermissionRequired = u"Camera permission is required to scan QR codes.",
    .homeConnectByIp = u"Connect by IP",
    .homeDrag = u"DRAG",
    .homeDragAll = u"DRAG ALL",
    .homeDragHintMultiple = u"Drop file per file or drag header to send all",
    .homeDragHintSingle = u"Drag card to nearby device or edge to send",
    .homeIpCopied = u"IP address copied to clipboard!",
    .homeQrCode = u"QR Code",
    .homeReady = u"Ready to send and receive",
    .homeReceive = u"RECEIVE",
    .homeReceiveSubtitle = u"Make your device discoverable",
    .homeScanQr = u"Scan QR",
    .homeScanToConnect = u"Scan to Connect",
    .homeSearching = u"Looking for nearby devices...",
    .homeSend = u"SEND",
    .homeSendSubtitle = u"Share files with nearby devices",
    .receivedDeleteTitle = u"Delete File?",
    .receivedEmptySubtitle = u"Files you receive from nearby devices will show up here.",
    .receivedEmptyTitle = u"No files received yet",
    .receivedOpenFolder = u"Open Folder",
    .receivedSearchHint = u"Search received files...",
    .receivedTitle = u"Received Files",
    .settingsAppFolder = u"Kitewave Folder",
    .settingsAppLanguage = u"APP LANGUAGE",
    .settingsDeviceName = u"DEVICE DISPLAY NAME",
    .settingsDeviceNameHint = u"Enter your device name",
    .settingsEnabled = u"ENABLED",
    .settingsLaunchAtStartup = u"Launch on Windows Startup",
    .settingsLaunchAtStartupSubtitle = u"Start Kitewave automatically in the background on PC boot",
    .settingsRateApp = u"Rate Kitewave",
    .settingsRateAppSubtitle = u"Leave a review to support continuous development",
    .settingsStorage = u"STORAGE & DOWNLOADS",
    .settingsSystemDefault = u"System Default",
    .settingsTitle = u"Settings",
    .settingsTrayIcon = u"Taskbar System Tray Icon",
    .settingsTrayIconSubtitle =
        u"Closing the window hides Kitewave to the tray so you can always receive files",
    .settingsWindowsSection = u"WINDOWS & TASKBAR SETTINGS",
    .networkDiagnosticsTitle = u"Network Diagnostics",
    .networkNoWifi = u"No Wi-Fi (Tap for help)",
    .networkWifiConnected = u"Wi-Fi Connected",
    .rateMaybeLater = u"Maybe Later",
    .rateMessage = u"If you love ultra-fast offline file sharing, please take a moment to rate us "
                   u"on the Store!",
    .rateOnStore = u"Rate on Store",
    .rateSendFeedback = u"Send Feedback",
    .rateTitle = u"Enjoying Kitewave?",
    .homeConnectDirectlyBefore = u"Connect directly to ",
    .transferConnectingBefore = u"Connecting to ",
    .transferConnectingAfter = u"...",
    .receivedDeleteConfirmBefore = u"Are you sure you want to delete \"",
    .receivedDeleteConfirmAfter = u"\"? This cannot be undone.",
    .filesZero = u"No files",
    .filesOne = u"1 file",
    .filesTwo = {},  // none
    .filesFew = {},  // none
    .filesMany = {}, // none
    .filesOther = u"%1 files",
};

} // namespace

// The default name is "en", but `lookupAppLocalizations` passes its lowered code, which is also
// "en" for this table.
AppLocalizationsEn::AppLocalizationsEn(QString localeName)
    : AppLocalizations(std::move(localeName), texts) {}

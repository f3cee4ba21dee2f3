/*
 * Supplies the Spanish text table and the constructor that binds it to the shared base class. The
 * base holds a reference to this static table, so every text a Spanish `AppLocalizations` returns
 * comes from these views. Spanish defines zero, one and other file texts but no two, few or many
 * texts, so plural choices that land on those cases fall back to `filesOther`.
 */
#include "l10n/app_localizations.h"

// The Spanish texts.
namespace {

// Fields must appear in the same order as in `AppLocalizationTexts`, or the designated
// initializers do not compile. Counts trace as follows: 0 is picked before the CLDR rules and
// shows "Ningún archivo", and 1 shows "1 archivo". 1000000 is classed Many by the Spanish rule,
// but `filesMany` is empty, so it falls back to Other and shows "1000000 archivos". A count of 2
// skips the empty `filesTwo` and is Other: "2 archivos".
constexpr AppLocalizationTexts texts{
    .commonBack = u"Atrás",
    .commonCancel = u"Cancelar",
    .commonDelete = u"Eliminar",
    .commonOpen = u"Abrir",
    .homeAdd = u"AÑADIR",
    .homeCameraPermissionRequired = u"Se requiere permiso de cámara para escanear códigos QR.",
    .homeConnectByIp = u"Conectar por IP",
    .homeDrag = u"ARRASTRAR",
    .homeDragAll = u"ARRASTRAR TODO",
    .homeDragHintMultiple = u"Suelta archivo por archivo o arrastra la barra para enviar todo",
    .homeDragHintSingle = u"Arrastra la tarjeta al dispositivo o al borde para enviar",
    .homeIpCopied = u"¡Dirección IP copiada al portapapeles!",
    .homeQrCode = u"Código QR",
    .homeReady = u"Listo para enviar y recibir",
    .homeReceive = u"RECIBIR",
    .homeReceiveSubtitle = u"Hacer tu dispositivo visible",
    .homeScanQr = u"Escanear QR",
    .homeScanToConnect = u"Escanear para conectar",
    .homeSearching = u"Buscando dispositivos cercanos...",
    .homeSend = u"ENVIAR",
    .homeSendSubtitle = u"Compartir archivos con dispositivos cercanos",
    .receivedDeleteTitle = u"¿Eliminar archivo?",
    .receivedEmptySubtitle = u"Los archivos que recibas de dispositivos cercanos aparecerán aquí.",
    .receivedEmptyTitle = u"Aún no has recibido archivos",
    .receivedOpenFolder = u"Abrir carpeta",
    .receivedSearchHint = u"Buscar entre los archivos recibidos...",
    .receivedTitle = u"Archivos recibidos",
    .settingsAppFolder = u"Carpeta Kitewave",
    .settingsAppLanguage = u"IDIOMA DE LA APLICACIÓN",
    .settingsDeviceName = u"NOMBRE DEL DISPOSITIVO",
    .settingsDeviceNameHint = u"Introduce el nombre de tu dispositivo",
    .settingsEnabled = u"ACTIVADO",
    .settingsLaunchAtStartup = u"Iniciar con Windows",
    .settingsLaunchAtStartupSubtitle =
        u"Iniciar Kitewave automáticamente en segundo plano al arrancar la PC",
    .settingsRateApp = u"Valorar Kitewave",
    .settingsRateAppSubtitle = u"Deja tu valoración para apoyar el desarrollo continuo",
    .settingsStorage = u"ALMACENAMIENTO Y DESCARGAS",
    .settingsSystemDefault = u"Predeterminado del sistema",
    .settingsTitle = u"Ajustes",
    .settingsTrayIcon = u"Icono en la bandeja del sistema",
    .settingsTrayIconSubtitle =
        u"Cerrar la ventana minimiza Kitewave a la bandeja para seguir recibiendo archivos",
    .settingsWindowsSection = u"AJUSTES DE WINDOWS Y BARRA DE TAREAS",
    .networkDiagnosticsTitle = u"Diagnóstico de red",
    .networkNoWifi = u"Sin Wi-Fi (Toca para ayuda)",
    .networkWifiConnected = u"Wi-Fi conectado",
    .rateMaybeLater = u"Más tarde",
    .rateMessage = u"Si te gusta el intercambio rápido sin conexión, ¡tómate un momento para "
                   u"calificarnos en Store!",
    .rateOnStore = u"Valorar en Store",
    .rateSendFeedback = u"Enviar comentarios",
    .rateTitle = u"¿Te gusta Kitewave?",
    .homeConnectDirectlyBefore = u"Conectar directamente a ",
    .transferConnectingBefore = u"Conectando con ",
    .transferConnectingAfter = u"...",
    .receivedDeleteConfirmBefore = u"¿Estás seguro de que deseas eliminar \"",
    .receivedDeleteConfirmAfter = u"\"? Esta acción no se puede deshacer.",
    .filesZero = u"Ningún archivo",
    .filesOne = u"1 archivo",
    .filesTwo = {},  // none
    .filesFew = {},  // none
    .filesMany = {}, // none
    .filesOther = u"%1 archivos",
};

} // namespace

// The base stores a reference to the file-local `texts`, which lives for the whole program. The
// lookup passes "es" as `localeName`, which selects the Spanish plural rules.
AppLocalizationsEs::AppLocalizationsEs(QString localeName)
    : AppLocalizations(std::move(localeName), texts) {}

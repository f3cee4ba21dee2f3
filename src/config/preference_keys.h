#pragma once

#include <QString>

// Keys of the settings that outlive a run. Nothing ever removes a key.
namespace PreferenceKeys {

inline const QString displayName = QStringLiteral("display_name");
inline const QString selectedLanguage = QStringLiteral("selected_language");
inline const QString darkMode = QStringLiteral("kitewave_dark_mode");
inline const QString hasUsedEdgePortal = QStringLiteral("has_used_edge_portal");
inline const QString successfulTransfersCount =
    QStringLiteral("kitewave_successful_transfers_count");
inline const QString lastRatePromptTimestamp =
    QStringLiteral("kitewave_last_rate_prompt_timestamp");
inline const QString hasRatedApp = QStringLiteral("kitewave_has_rated_app");

} // namespace PreferenceKeys

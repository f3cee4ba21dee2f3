/*
 * Splits the arguments into the autostart flag and the files that exist and are not directories.
 */
#include "app/launch_options.h"

#include <QFileInfo>

LaunchOptions LaunchOptions::parse(const QStringList& arguments) {
    LaunchOptions options;
    for (const QString& argument : arguments) {
        if (argument == u"--autostart") {
            options.autostart = true;
        }
        // Runs after the autostart check, because "--autostart" also begins with "-".
        if (argument.startsWith(u'-')) {
            continue;
        }
        const QFileInfo info(argument);
        if (info.exists() && !info.isDir()) {
            options.files.append(argument);
        }
    }
    return options;
}

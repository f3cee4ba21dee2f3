/*
 * Keeps one list of files to offer, reached through sharedInstance and qmlSharedInstance;
 * setInitial and handOver replace it, signalling filesChanged only when it really changes.
 */
#include "app/launch_files.h"

#include "services/shared_instance.h"

LaunchFiles::LaunchFiles(QObject* parent)
    : QObject(parent) {}

LaunchFiles& LaunchFiles::instance() {
    return sharedInstance<LaunchFiles>();
}

LaunchFiles* LaunchFiles::create(QQmlEngine*, QJSEngine*) {
    return qmlSharedInstance<LaunchFiles>();
}

void LaunchFiles::setInitial(const QStringList& files) {
    if (files != _files) {
        _files = files;
        Q_EMIT filesChanged();
    }
}

void LaunchFiles::handOver(const QStringList& files) {
    if (files.isEmpty()) {
        return;
    }
    if (files != _files) {
        _files = files;
        Q_EMIT filesChanged();
    }
    // Emitted even when the list was unchanged, so a repeated hand-over still reaches its
    // listeners.
    Q_EMIT handedOver(files);
}

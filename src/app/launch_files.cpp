#include "app/launch_files.h"

#include <QCoreApplication>
#include <QJSEngine>

LaunchFiles::LaunchFiles(QObject* parent)
    : QObject(parent) {}

LaunchFiles& LaunchFiles::instance() {
    static auto* const files = new LaunchFiles(QCoreApplication::instance());
    return *files;
}

LaunchFiles* LaunchFiles::create(QQmlEngine*, QJSEngine*) {
    LaunchFiles* files = &instance();
    QJSEngine::setObjectOwnership(files, QJSEngine::CppOwnership);
    return files;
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
    Q_EMIT handedOver(files);
}

/*
 * Runs NetworkDoctor against AppCore's live discovery and server port, with _running keeping runs
 * from overlapping. The resulting DoctorReport becomes the check maps, the report text and the
 * timestamp that QML reads.
 */
#include "providers/qml/qml_network_doctor.h"

#include "providers/device_provider.h"
#include "providers/qml/app_core.h"
#include "services/tied_task.h"

#include <QJSEngine>

using namespace Qt::Literals::StringLiterals;

QmlNetworkDoctor::QmlNetworkDoctor(AppCore& core)
    : _core(core) {}

QmlNetworkDoctor* QmlNetworkDoctor::create(QQmlEngine*, QJSEngine*) {
    QmlNetworkDoctor* doctor = &AppCore::current()._qmlNetworkDoctor();
    QJSEngine::setObjectOwnership(doctor, QJSEngine::CppOwnership);
    return doctor;
}

QVariantMap QmlNetworkDoctor::checkMap(const DoctorCheck& check) {
    return {{u"id"_s, check.id},
            {u"title"_s, check.title},
            {u"verdict"_s, DoctorCheck::verdictName(check.verdict)},
            {u"summary"_s, check.summary},
            {u"advice"_s, check.advice},
            {u"details"_s, check.details}};
}

void QmlNetworkDoctor::run() {
    // A call during a run returns without starting a second run or emitting anything.
    if (_running) {
        return;
    }
    _running = true;
    Q_EMIT runningChanged();
    startTied(this, _run());
}

QCoro::Task<> QmlNetworkDoctor::_run() {
    NearbyService& nearby = _core.device().nearby();
    // The report is shown before _running drops back to false, so QML sees the new checks before
    // running turns false.
    const DoctorReport report = co_await whileAlive(
        this, NetworkDoctor::run(nearby.discovery(), nearby.server().port(), std::nullopt));
    showReport(report);
    _running = false;
    Q_EMIT runningChanged();
}

void QmlNetworkDoctor::showReport(const DoctorReport& report) {
    QVariantList checks;
    for (const DoctorCheck& check : report.checks) {
        checks.append(checkMap(check));
    }
    _checks = checks;
    // All three parts are replaced together and covered by one reportChanged, so a binding never
    // mixes checks from one report with text from another.
    _reportText = report.toText();
    _checkedAt = report.checkedAt;
    Q_EMIT reportChanged();
}

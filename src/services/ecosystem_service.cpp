#include "services/ecosystem_service.h"

#include "config/constants.h"
#include "services/logger.h"
#include "services/url_launcher.h"

#include <QCoreApplication>
#include <QJSEngine>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<bool> notInstalled() {
    co_return false;
}

} // namespace

EcosystemService::EcosystemService(QObject* parent)
    : QObject(parent) {}

EcosystemService& EcosystemService::instance() {
    static auto* const service = new EcosystemService(QCoreApplication::instance());
    return *service;
}

EcosystemService* EcosystemService::create(QQmlEngine*, QJSEngine*) {
    EcosystemService* service = &instance();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

QCoro::QmlTask EcosystemService::isLeafmoorInstalled() {
    return notInstalled();
}

QUrl EcosystemService::leafmoorStorePageUrl() {
    return QUrl(UrlLauncher::address(ProjectLinks::kLeafmoorStorePageKey,
                                     ProjectLinks::kLeafmoorStorePage));
}

void EcosystemService::openLeafmoorStore() {
    const QUrl page = leafmoorStorePageUrl();
    if (!UrlLauncher::open(page)) {
        Logger::write(u"EcosystemService",
                      u"Error opening Leafmoor in store: no application opened "_s +
                          page.toString());
    }
}

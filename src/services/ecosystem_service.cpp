/*
 * Backs the Leafmoor QML singleton. instance() and create() both hand out the same shared object.
 * The install check always resolves to false through a task that finishes at once. The store
 * address comes from UrlLauncher, given a key and a default from ProjectLinks.
 */
#include "services/ecosystem_service.h"

#include "config/constants.h"
#include "services/logger.h"
#include "services/shared_instance.h"
#include "services/url_launcher.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Already finished when returned, so QML still receives an awaitable QmlTask.
QCoro::Task<bool> notInstalled() {
    co_return false;
}

} // namespace

EcosystemService::EcosystemService(QObject* parent)
    : QObject(parent) {}

EcosystemService& EcosystemService::instance() {
    return sharedInstance<EcosystemService>();
}

EcosystemService* EcosystemService::create(QQmlEngine*, QJSEngine*) {
    return qmlSharedInstance<EcosystemService>();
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
    // On failure the event is only logged; the caller gets no result.
    if (!UrlLauncher::open(page)) {
        Logger::write(u"EcosystemService",
                      u"Error opening Leafmoor in store: no application opened "_s +
                          page.toString());
    }
}

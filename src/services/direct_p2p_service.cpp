#include "services/direct_p2p_service.h"

QCoro::Task<bool> DirectP2pService::ensureLanWifiRouting(RoutingTarget /*target*/) {
    co_return false;
}

QCoro::Task<bool> DirectP2pService::startWifiDirectDiscovery(bool /*passive*/) {
    co_return false;
}

QCoro::Task<> DirectP2pService::stopWifiDirectDiscovery() {
    co_return;
}

QCoro::Task<bool> DirectP2pService::startWifiDirectAdvertising() {
    co_return false;
}

QCoro::Task<> DirectP2pService::stopWifiDirectAdvertising() {
    co_return;
}

QCoro::Task<bool> DirectP2pService::startNsdAdvertising(const QString& /*deviceType*/,
                                                        const QString& /*id*/,
                                                        const QString& /*name*/, int /*port*/) {
    co_return false;
}

QCoro::Task<DirectP2pStatus> DirectP2pService::getDirectStatus() {
    co_return DirectP2pStatus{};
}

#include "services/permission_service.h"

QCoro::Task<bool> PermissionService::requestAllPermissions() {
    // Desktop Linux has no runtime permissions: nothing is asked, and so there
    // is no "[Kitewave] Permission <name>: <status>" line to write.
    co_return true;
}

QCoro::Task<> PermissionService::openSettings() {
    co_return;
}

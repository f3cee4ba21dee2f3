#pragma once

#include <QCoroTask>

// Runtime permissions and the system's settings page for the program. The
// desktop grants everything the program needs without asking, so there is
// nothing to request here; the calls exist for the callers' flow.
class PermissionService {
public:
    // Always completes; true when the program may go on.
    QCoro::Task<bool> requestAllPermissions();
    // Opens the program's page in the system settings where one exists; the
    // Linux desktop has none, so this completes without doing anything.
    QCoro::Task<> openSettings();
};

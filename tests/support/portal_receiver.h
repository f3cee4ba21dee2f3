#pragma once

#include "models/device.h"
#include "models/json.h"
#include "services/http_transfer_server.h"
#include "test_env.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

// A transfer server on a free port of 127.0.0.1 that records every portal
// message it receives as compact JSON text.
class PortalReceiver {
public:
    PortalReceiver() {
        server.onPortalEvent = [this](const Json& message) {
            events.append(json::dump(message));
        };
    }
    bool start() {
        using namespace Qt::Literals::StringLiterals;
        const NearbyDevice self(u"0f0e0d0c"_s, u"Receiver Box"_s, u"127.0.0.1"_s, 0, u"linux"_s);
        port = QCoro::waitFor(server.startServer(self)).value_or(0);
        return port != 0;
    }

    QList<QByteArray> events;
    quint16 port = 0;
    LogCapture log; // keeps the server's start line out of the test output
    HttpTransferServer server{0};
};

import QtQuick
import QtTest
import Kitewave
import KitewaveTest

// NetworkDoctor over the program's own services: a run in the test's network
// namespace, on the system's interfaces and on a scripted one, and a report
// scripted through the stage.
TestCase {
    id: testCase

    name: "NetworkDoctor"
    when: windowShown

    readonly property var checkIds: ["interfaces", "route", "discovery-port", "transfer-port",
        "datagrams", "silent-hosts", "firewall"]
    readonly property var verdicts: ["ok", "warning", "problem", "unknown"]

    SignalSpy {
        id: runningSpy
        target: NetworkDoctor
        signalName: "runningChanged"
    }

    function runChecks() {
        runningSpy.clear();
        NetworkDoctor.run();
        verify(NetworkDoctor.running);
        // A second call while it runs changes nothing.
        NetworkDoctor.run();
        compare(runningSpy.count, 1);
        tryVerify(function () {
            return !NetworkDoctor.running;
        }, 15000);
        compare(runningSpy.count, 2);
        return NetworkDoctor.checks;
    }

    function checkById(checks, id) {
        for (let i = 0; i < checks.length; ++i) {
            if (checks[i].id === id)
                return checks[i];
        }
        return undefined;
    }

    function cleanup() {
        SceneStage.setDoctorReport([]);
    }

    function test_runYieldsEveryCheck() {
        const before = new Date();
        const checks = runChecks();
        compare(checks.length, checkIds.length);
        for (let i = 0; i < checks.length; ++i) {
            compare(checks[i].id, checkIds[i]);
            verify(verdicts.indexOf(checks[i].verdict) >= 0, checks[i].id + ": " + checks[i].verdict);
            verify(checks[i].title.length > 0);
            verify(checks[i].summary.length > 0, checks[i].id);
            verify(Array.isArray(checks[i].details) || checks[i].details.length !== undefined);
            verify(NetworkDoctor.reportText.indexOf("[" + checks[i].verdict + "] " + checks[i].title
                                                   + ": " + checks[i].summary) >= 0, checks[i].id);
        }
        verify(NetworkDoctor.checkedAt >= before);
    }

    function test_scriptedInterfaceIsUsed() {
        SceneStage.setNetwork("10.0.0.5");
        const interfaces = checkById(runChecks(), "interfaces");
        compare(interfaces.verdict, "ok");
        compare(interfaces.summary, "Uses eth0 (10.0.0.5)");
    }

    function test_noLanAddress() {
        SceneStage.setNetwork("");
        const checks = runChecks();
        compare(checkById(checks, "interfaces").verdict, "problem");
        verify(checkById(checks, "interfaces").summary.startsWith("No LAN address"));
        compare(checkById(checks, "route").verdict, "unknown");
    }

    function test_stagedReport() {
        SceneStage.setDoctorReport([
            {id: "datagrams", title: "Datagrams from other devices", verdict: "problem",
                summary: "No datagram heard", advice: "Check the firewall", details: ["a", "b"]},
            {id: "firewall", title: "Firewall", verdict: "unknown", summary: "Unreadable",
                advice: "", details: []}
        ]);
        compare(NetworkDoctor.checks.length, 2);
        compare(NetworkDoctor.checks[0].verdict, "problem");
        compare(NetworkDoctor.checks[0].details, ["a", "b"]);
        verify(NetworkDoctor.reportText.indexOf("[problem] Datagrams from other devices: No datagram heard") >= 0);
        verify(NetworkDoctor.reportText.indexOf("What to do: Check the firewall") >= 0);
        verify(!isNaN(NetworkDoctor.checkedAt.getTime()));
        let thrown = "";
        try {
            SceneStage.setDoctorReport([{id: "x", title: "X", verdict: "fine", summary: "",
                    advice: "", details: []}]);
        } catch (error) {
            thrown = String(error);
        }
        verify(thrown.indexOf("unknown verdict") >= 0, thrown);
        compare(NetworkDoctor.checks.length, 2);
    }
}

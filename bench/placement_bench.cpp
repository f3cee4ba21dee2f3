// Placing a received file: FileHandler::moveFileToDownloads against `cp` and
// `rm` of the same file on the same file system, median of several rounds.
//   placement_bench [SIZE_MIB] [ROUNDS]
#include "services/file_handler.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool writeRandomFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(4 << 20, Qt::Uninitialized);
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / 4);
        if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 sizeMiB = args.size() > 1 ? args[1].toLongLong() : 1024;
    const int rounds = args.size() > 2 ? args[2].toInt() : 5;
    const qint64 bytes = sizeMiB << 20;

    // HOME points into the work folder so that the download folder, the source
    // and cp's target share one file system.
    QTemporaryDir work(QDir::current().filePath(u"placement-bench-XXXXXX"_s));
    qputenv("HOME", QFile::encodeName(work.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(u".config"_s)));
    const QString original = work.filePath(u"original.bin"_s);
    if (!writeRandomFile(original, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(original));
        return 1;
    }
    const double mb = static_cast<double>(bytes) / 1e6;

    // Reference: cp to the same file system, then deleting the copy, which is
    // what placement does too (copy into the download folder, delete the source).
    std::vector<double> cpRates;
    std::vector<double> placeRates;
    for (int round = 0; round < rounds; ++round) {
        const QString copy = work.filePath(u"cp-target.bin"_s);
        QElapsedTimer timer;
        timer.start();
        if (QProcess::execute(u"cp"_s, {original, copy}) != 0 || !QFile::remove(copy)) {
            return 1;
        }
        cpRates.push_back(mb / (static_cast<double>(timer.nsecsElapsed()) / 1e9));

        // The received temporary file, which placement consumes.
        const QString temp = work.filePath(u"recv_round.bin"_s);
        if (QProcess::execute(u"cp"_s, {original, temp}) != 0) {
            return 1;
        }
        timer.restart();
        const auto placed = QCoro::waitFor(FileHandler::moveFileToDownloads(temp, u"big.bin"_s));
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!placed || QFileInfo(*placed).size() != bytes || QFileInfo::exists(temp)) {
            std::fprintf(stderr, "placement failed\n");
            return 1;
        }
        placeRates.push_back(mb / seconds);
        QFile::remove(*placed);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpMedian = median(cpRates);
    const double placeMedian = median(placeRates);
    std::printf("placement of %lld MiB, median of %d rounds\n", static_cast<long long>(sizeMiB),
                rounds);
    std::printf("  cp, then rm the copy  %9.0f MB/s\n", cpMedian);
    std::printf("  moveFileToDownloads   %9.0f MB/s\n", placeMedian);
    std::printf("  ratio placement/cp    %9.2f\n", placeMedian / cpMedian);
    std::printf("  peak RSS              %9.1f MiB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

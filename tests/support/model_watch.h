#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <utility>

// Checks a list model's consistency on every change (a broken rule fails the
// test at once) and records its row signals.
struct ModelWatch {
    explicit ModelWatch(QAbstractItemModel* model)
        : tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , changedRows(model, &QAbstractItemModel::dataChanged)
        , reset(model, &QAbstractItemModel::modelReset) {}

    // The first and last row of the `at`-th rowsInserted or rowsRemoved.
    static std::pair<int, int> rows(const QSignalSpy& spy, qsizetype at) {
        return {spy.at(at).at(1).toInt(), spy.at(at).at(2).toInt()};
    }

    QAbstractItemModelTester tester;
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy changedRows;
    QSignalSpy reset;
};

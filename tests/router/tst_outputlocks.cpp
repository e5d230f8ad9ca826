// Output locks shared with other programs through the per-user store: a change made elsewhere
// (matrixctl lock/unlock, a second window) is seen by a running program, and a running program
// never writes its older copy over a newer stored value.

#include "router/outputlocks.h"
#include "router/storewatch.h"
#include "settings/filevaluestore.h"
#include "support/memoryvaluestore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using router::OutputLocks;

namespace {

QString stored(settings::ValueStore &store) {
    QString text;
    settings::RegReadString(store, OutputLocks::kValueName, &text);
    return text;
}

QList<int> changedOutputs(const QSignalSpy &spy) {
    QList<int> outputs;
    for (const QList<QVariant> &call : spy)
        outputs.append(call.at(0).toInt());
    return outputs;
}

} // namespace

class TestOutputLocks : public QObject {
    Q_OBJECT
private slots:
    void anotherProgramsChangesAreSeenThroughTheFile();
    void aChangeStartsFromTheStoredValue();
    void aWatchReportAnnouncesOnlyWhatDiffers();
};

void TestOutputLocks::anotherProgramsChangesAreSeenThroughTheFile() {
    // The window (or matrixctl serve) and matrixctl, each with its own handle on the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    settings::FileValueStore running(path);
    settings::FileValueStore other(path);
    OutputLocks locks;
    locks.attachStore(&running); // the file is watched
    OutputLocks cli;
    cli.setStoreWatch(nullptr);
    cli.attachStore(&other);

    QSignalSpy spy(&locks, &OutputLocks::lockChanged);
    QVERIFY(cli.lock(3, OutputLocks::kStation));
    QVERIFY(spy.wait(5000));
    QVERIFY(locks.isLocked(3));
    QCOMPARE(locks.owner(3), OutputLocks::kStation);

    spy.clear();
    QVERIFY(cli.unlock(3, OutputLocks::kStation));
    QVERIFY(spy.wait(5000));
    QCOMPARE(changedOutputs(spy), QList<int>({3}));
    QVERIFY(!locks.isLocked(3));
}

void TestOutputLocks::aChangeStartsFromTheStoredValue() {
    testsupport::MemoryValueStore store;
    OutputLocks running;
    running.setStoreWatch(nullptr); // no report of the other program's change arrives
    running.attachStore(&store);
    QVERIFY(running.lock(1, OutputLocks::kStation));

    OutputLocks cli;
    cli.attachStore(&store);
    QVERIFY(cli.lock(3, OutputLocks::kStation));
    QVERIFY(cli.lock(4, QStringLiteral("panel-1")));
    QVERIFY(cli.unlock(1, OutputLocks::kStation));
    QCOMPARE(stored(store), QStringLiteral("3=station;4=panel-1"));

    // The running program's next change keeps all of that and adds its own.
    QSignalSpy spy(&running, &OutputLocks::lockChanged);
    QVERIFY(running.lock(5, OutputLocks::kStation));
    QCOMPARE(stored(store), QStringLiteral("3=station;4=panel-1;5=station"));
    QCOMPARE(running.lockedOutputs(), QList<int>({3, 4, 5}));
    QCOMPARE(changedOutputs(spy), QList<int>({1, 3, 4, 5}));

    // Decisions go by the stored owner: a panel's lock stays, the station's own goes.
    QVERIFY(!running.lock(4, OutputLocks::kStation));
    QVERIFY(!running.unlock(4, OutputLocks::kStation));
    QVERIFY(running.unlock(3, OutputLocks::kStation));
    QCOMPARE(stored(store), QStringLiteral("4=panel-1;5=station"));
}

void TestOutputLocks::aWatchReportAnnouncesOnlyWhatDiffers() {
    testsupport::MemoryValueStore store;
    store.strings.insert(OutputLocks::kValueName, QStringLiteral("2=station;4=panel-1;7=station"));
    auto watch = std::make_unique<router::StoreWatch>();
    router::StoreWatch *report = watch.get();
    OutputLocks locks;
    locks.setStoreWatch(std::move(watch));
    locks.attachStore(&store);
    QCOMPARE(locks.lockedOutputs(), QList<int>({2, 4, 7}));

    QSignalSpy spy(&locks, &OutputLocks::lockChanged);
    emit report->changed(); // nothing changed: nothing announced
    QVERIFY(spy.isEmpty());

    // Another owner for 4, 7 released, 6 taken; 2 as it was.
    store.strings.insert(OutputLocks::kValueName, QStringLiteral("2=station;4=panel-2;6=station"));
    emit report->changed();
    QCOMPARE(changedOutputs(spy), QList<int>({4, 7, 6}));
    QCOMPARE(locks.owner(4), QStringLiteral("panel-2"));
    QVERIFY(!locks.isLocked(7));
    QVERIFY(locks.isLocked(6));
}

QTEST_MAIN(TestOutputLocks)
#include "tst_outputlocks.moc"

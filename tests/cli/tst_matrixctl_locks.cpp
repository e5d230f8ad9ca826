/*
 * Drives matrixctl lock, unlock and locks as child processes. In between, the test places a lock
 * itself through the same settings store, so the command-line tool must respect a lock it did not
 * take. XDG_CONFIG_HOME points at one temporary folder for the children and, set in
 * initTestCase(), for this process too. Each step depends on the ones before it, so they run in
 * order in one test function.
 */
#include "router/outputlocks.h"
#include "settings/filevaluestore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// matrixctl lock / unlock / locks on a private store.
class TstMatrixctlLocks : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

    int run(const QStringList &args, QString *out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MATRIXCTL_PATH), args);
        // Returns -1 when the child runs past 30 s; out is only filled when a pointer is given.
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Set in this process as well, so the FileValueStore below opens the same store the
        // children use.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    void lockUnlockAndListThroughTheStore() {
        const QStringList model{QStringLiteral("--model"), QStringLiteral("VGA-8x4")};
        QCOMPARE(run(model + QStringList{"lock", "2"}), 0);
        QCOMPARE(run(model + QStringList{"lock", "4"}), 0);
        QCOMPARE(run(model + QStringList{"lock", "5"}), 2); // beyond the 4 outputs
        QString out;
        QCOMPARE(run({"locks"}, &out), 0);
        QCOMPARE(out, QStringLiteral("output 2: locked by this station\n"
                                     "output 4: locked by this station\n"));
        QCOMPARE(run(model + QStringList{"unlock", "2"}), 0);

        // A router client's lock stays unless forced.
        {
            // The store and locks exist only inside this block, so they are gone before the next
            // matrixctl run reads the store; an owner name beginning "router:" is listed as "a
            // router client".
            settings::FileValueStore store;
            router::OutputLocks locks;
            locks.attachStore(&store);
            QVERIFY(locks.lock(3, QStringLiteral("router:abc-1")));
        }
        // Without --force, unlocking and relocking another owner's output both fail with exit code
        // 1, and output 4 stays locked by this station.
        QCOMPARE(run(model + QStringList{"unlock", "3"}), 1);
        QCOMPARE(run(model + QStringList{"lock", "3"}), 1);
        QCOMPARE(run({"locks"}, &out), 0);
        QCOMPARE(out, QStringLiteral("output 3: locked by a router client\n"
                                     "output 4: locked by this station\n"));
        QCOMPARE(run(model + QStringList{"unlock", "--force", "3"}), 0);
        QCOMPARE(run({"locks"}, &out), 0);
        QCOMPARE(out, QStringLiteral("output 4: locked by this station\n"));
    }
};

QTEST_MAIN(TstMatrixctlLocks)
#include "tst_matrixctl_locks.moc"

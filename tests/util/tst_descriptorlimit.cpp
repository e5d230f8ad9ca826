#include "util/descriptorlimit.h"

#include <QtTest>

#include <sys/resource.h>

class TstDescriptorLimit : public QObject {
    Q_OBJECT

private slots:
    void softLimitIsRaisedToTheHardLimit();
};

void TstDescriptorLimit::softLimitIsRaisedToTheHardLimit() {
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max < 64)
        QSKIP("no finite hard limit to raise the soft one to");
    // Lowered first, as a service manager or a shell may start the program.
    rlimit lowered = limit;
    lowered.rlim_cur = limit.rlim_max / 2;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    QCOMPARE(util::RaiseDescriptorLimit(), static_cast<long long>(limit.rlim_max));
    rlimit now{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &now), 0);
    QCOMPARE(now.rlim_cur, limit.rlim_max);
    QCOMPARE(now.rlim_max, limit.rlim_max); // the hard limit stays
    // At the hard limit already: nothing changes.
    QCOMPARE(util::RaiseDescriptorLimit(), static_cast<long long>(limit.rlim_max));
}

QTEST_GUILESS_MAIN(TstDescriptorLimit)
#include "tst_descriptorlimit.moc"

// The general error report: an error raised by an event handler is reported at the handler's
// edge (ui::Reported, ui::RunReported) and never unwinds through Qt's dispatch, so the event
// loop goes on and nothing Qt holds during the dispatch leaks. Runs under a plain
// QApplication: no application-level catch is needed for any of this.
#include "ui/messageboxes.h"
#include "util/error.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <stdexcept>

class TstErrorReport : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_reports.clear();
        ui::SetErrorReporter([this](const QString &text) { m_reports << text; });
    }
    void cleanup() { ui::SetErrorReporter(nullptr); }
    void errorFromAClickIsReportedAndTheLoopGoesOn();
    void memberHandlerGetsTheArgumentsItTakes();
    void runReportedReportsAndSaysSo();

public:
    void failOnOdd(int value) {
        m_values << value;
        if (value % 2)
            throw util::Error(QStringLiteral("odd %1").arg(value));
    }

private:
    QStringList m_reports;
    QList<int> m_values;
};

void TstErrorReport::errorFromAClickIsReportedAndTheLoopGoesOn() {
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, ui::Reported([&clicks] {
        ++clicks;
        if (clicks == 1)
            throw util::Error(QStringLiteral("'AV-8x8 V2' is not a valid integer value"));
        if (clicks == 2)
            throw std::runtime_error("disk full");
    }));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // Real mouse events through QApplication::notify: the press and release events are the
    // memory that used to leak when the error unwound through the dispatch.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(m_reports, QStringList({QStringLiteral("'AV-8x8 V2' is not a valid integer value")}));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(m_reports.last(), QStringLiteral("disk full"));
    QTest::mouseClick(&button, Qt::LeftButton); // the button still works
    QCOMPARE(clicks, 3);
    QCOMPARE(m_reports.size(), 2);
    QVERIFY(!button.isDown());
}

void TstErrorReport::memberHandlerGetsTheArgumentsItTakes() {
    QSpinBox spin;
    spin.setRange(0, 10);
    QObject::connect(&spin, &QSpinBox::valueChanged, this,
                     ui::Reported(this, &TstErrorReport::failOnOdd));
    spin.setValue(2);
    spin.setValue(3);
    spin.setValue(4);
    QCOMPARE(m_values, QList<int>({2, 3, 4}));
    QCOMPARE(m_reports, QStringList({QStringLiteral("odd 3")}));
    QCOMPARE(spin.value(), 4);
}

void TstErrorReport::runReportedReportsAndSaysSo() {
    QVERIFY(ui::RunReported([] {}));
    QVERIFY(!ui::RunReported([] { throw util::Error(QStringLiteral("no such file")); }));
    QVERIFY(!ui::RunReported([] { throw 42; }));
    QCOMPARE(m_reports,
             QStringList({QStringLiteral("no such file"), QStringLiteral("Unknown error")}));
}

QTEST_MAIN(TstErrorReport)

#include "tst_errorreport.moc"

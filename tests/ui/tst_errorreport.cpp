// The general error report: an error that escapes an event handler is shown through the
// installed reporter and the event loop goes on. Runs under ui::Application (its own main),
// because the report lives in the application object's notify().
#include "ui/messageboxes.h"
#include "util/error.h"

#include <QPushButton>
#include <QtTest>
#include <stdexcept>

class TstErrorReport : public QObject {
    Q_OBJECT
private slots:
    void init() { m_reports.clear(); }
    void errorFromAClickIsReportedAndTheLoopGoesOn();
    void runReportedReportsAndSaysSo();

private:
    void record(const QString &text) { m_reports << text; }
    QStringList m_reports;
};

void TstErrorReport::errorFromAClickIsReportedAndTheLoopGoesOn() {
    ui::SetErrorReporter([this](const QString &text) { record(text); });
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] {
        ++clicks;
        if (clicks == 1)
            throw util::Error(QStringLiteral("'AV-8x8 V2' is not a valid integer value"));
        if (clicks == 2)
            throw std::runtime_error("disk full");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(m_reports, QStringList({QStringLiteral("'AV-8x8 V2' is not a valid integer value")}));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(m_reports.last(), QStringLiteral("disk full"));
    QTest::mouseClick(&button, Qt::LeftButton); // the button still works
    QCOMPARE(clicks, 3);
    QCOMPARE(m_reports.size(), 2);
    ui::SetErrorReporter(nullptr);
}

void TstErrorReport::runReportedReportsAndSaysSo() {
    ui::SetErrorReporter([this](const QString &text) { record(text); });
    QVERIFY(ui::RunReported([] {}));
    QVERIFY(!ui::RunReported([] { throw util::Error(QStringLiteral("no such file")); }));
    QCOMPARE(m_reports, QStringList({QStringLiteral("no such file")}));
    ui::SetErrorReporter(nullptr);
}

int main(int argc, char **argv) {
    ui::Application app(argc, argv);
    TstErrorReport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorreport.moc"

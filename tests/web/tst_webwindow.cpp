/*
 * Drives the main window through a test fixture to check the Setup page controls of the web
 * remote: the enable check box, the port spin box, the access-code field and the
 * read-only-without-code box. Each test reads the stored config back with `LoadWebConfig` to
 * confirm what the UI saved. It also checks whether `form.webRemote()` is listening. Two tests
 * pre-store an enabled config before the window is created, so startup has to pick it up. HTTP
 * requests to /api/state show how the read-only setting changes access for a browser with no code.
 */
#include "support/windowfixture.h"
#include "ui/mainwindow.h"
#include "ui/setuppage.h"
#include "web/accesscode.h"
#include "web/webconfig.h"
#include "web/webremote.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The web remote stored as left on, with a code, on a free port.
web::WebConfig storeRemoteOn(testsupport::WindowFixture &f) {
    // Enabled, on a free port, with a hashed code: the state the window should restore and start
    // from.
    web::WebConfig config;
    config.enabled = true;
    config.port = freePort();
    config.codeHash = web::HashAccessCode(QStringLiteral("lectern-42"), 10);
    // Saved before `f.create()`, so the window sees it on construction.
    web::SaveWebConfig(*f.store, config);
    return config;
}

} // namespace

// The web remote on the Setup page: check box, port and access code.
class TestWebWindow : public QObject {
    Q_OBJECT
private slots:
    void checkBoxWithoutCodeSaysWhyAndStaysOff();
    void codeIsStoredHashedAndTheRemoteStarts();
    void remoteLeftOnStartsWithTheWindow();
    void watchWithoutCodeIsSetOnTheSetupPage();
};

// With no code stored, ticking the box must leave it unticked and the remote stopped, show exactly
// one message box about the access code (either translation accepted), and leave `enabled` false
// in the store.
void TestWebWindow::checkBoxWithoutCodeSaysWhyAndStaysOff() {
    testsupport::WindowFixture f;
    ui::TForm1 &form = f.create();
    ui::SetupPage *setup = form.setupPage();
    QCOMPARE(setup->CheckBox_WebRemote->isChecked(), false); // off by default
    QCOMPARE(setup->SpinEdit_WebPort->value(), 8080);
    QTest::mouseClick(setup->CheckBox_WebRemote, Qt::LeftButton, {},
                      setup->CheckBox_WebRemote->rect().center());
    QVERIFY(!form.webRemote().isListening());
    QVERIFY(!setup->CheckBox_WebRemote->isChecked());
    QCOMPARE(f.boxes.boxes.size(), 1);
    QVERIFY(f.boxes.boxes.first().text.contains(QLatin1String("access code")) ||
            f.boxes.boxes.first().text.contains(QStringLiteral("访问密码")));
    QCOMPARE(web::LoadWebConfig(*f.store).enabled, false);
}

void TestWebWindow::codeIsStoredHashedAndTheRemoteStarts() {
    testsupport::WindowFixture f;
    ui::TForm1 &form = f.create();
    ui::SetupPage *setup = form.setupPage();
    const quint16 port = freePort();
    setup->SpinEdit_WebPort->setValue(port);
    // `setValue` alone does not emit `editingFinished`, which the page listens to before it saves
    // the port.
    emit setup->SpinEdit_WebPort->editingFinished();

    // Too short a code (five characters: new codes need six) is not taken; a good one leaves the
    // field at once.
    QTest::keyClicks(setup->Edit_WebCode, QStringLiteral("12345"));
    QTest::keyClick(setup->Edit_WebCode, Qt::Key_Return);
    // The five-character code is rejected, so nothing is stored.
    QVERIFY(web::LoadWebConfig(*f.store).codeHash.isEmpty());
    setup->Edit_WebCode->clear();
    QTest::keyClicks(setup->Edit_WebCode, QStringLiteral("lectern-42"));
    QTest::keyClick(setup->Edit_WebCode, Qt::Key_Return);
    // An accepted code clears the field, which is why the test reads it back only from the store.
    QVERIFY(setup->Edit_WebCode->text().isEmpty());
    const web::WebConfig stored = web::LoadWebConfig(*f.store);
    // Only a hash is stored: the plain code must not appear in it, yet `VerifyAccessCode` must
    // accept it.
    QVERIFY(!stored.codeHash.contains(QLatin1String("lectern-42")));
    QVERIFY(web::VerifyAccessCode(QStringLiteral("lectern-42"), stored.codeHash));
    QCOMPARE(stored.port, port);

    QTest::mouseClick(setup->CheckBox_WebRemote, Qt::LeftButton, {},
                      setup->CheckBox_WebRemote->rect().center());
    QVERIFY(form.webRemote().isListening());
    QCOMPARE(form.webRemote().serverPort(), port);
    // With a code present, ticking shows no message box.
    QVERIFY(f.boxes.boxes.isEmpty());
    QTest::mouseClick(setup->CheckBox_WebRemote, Qt::LeftButton, {},
                      setup->CheckBox_WebRemote->rect().center());
    QVERIFY(!form.webRemote().isListening());
}

// A config saved as enabled makes the window tick the box and start listening on the stored port
// while it is being created.
void TestWebWindow::remoteLeftOnStartsWithTheWindow() {
    testsupport::WindowFixture f;
    const web::WebConfig config = storeRemoteOn(f);
    ui::TForm1 &form = f.create();
    QVERIFY(form.setupPage()->CheckBox_WebRemote->isChecked());
    QVERIFY(form.webRemote().isListening());
    QCOMPARE(form.webRemote().serverPort(), config.port);
}

// What a browser without the code gets from /api/state: 401 (asked for the code) or 200.
int stateStatus(quint16 port) {
    QNetworkAccessManager net;
    QNetworkReply *reply =
        net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/state").arg(port))));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The reply has finished by now, so it is deleted at once before its manager goes out of
    // scope.
    delete reply;
    return status;
}

// Starting from a remote with a code, toggling read-only-without-code switches /api/state for a
// browser without a code between 401 and 200 and back, with the setting saved each time.
void TestWebWindow::watchWithoutCodeIsSetOnTheSetupPage() {
    testsupport::WindowFixture f;
    const web::WebConfig config = storeRemoteOn(f);
    ui::TForm1 &form = f.create();
    QCheckBox *box = form.setupPage()->CheckBox_WebReadOnly;
    QVERIFY(!box->isChecked());
    QCOMPARE(stateStatus(config.port), 401);

    // The click point is near the left edge at mid-height rather than the widget centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(box->isChecked());
    QVERIFY(web::LoadWebConfig(*f.store).readOnlyWithoutCode);
    // Changing the setting keeps the remote listening; the next request already gets the new
    // answer.
    QVERIFY(form.webRemote().isListening());
    QCOMPARE(stateStatus(config.port), 200);

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(!web::LoadWebConfig(*f.store).readOnlyWithoutCode);
    QCOMPARE(stateStatus(config.port), 401);
}

// A full application object is needed because these tests create widgets.
QTEST_MAIN(TestWebWindow)
#include "tst_webwindow.moc"

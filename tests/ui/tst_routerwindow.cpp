// The window's side of the router control server: stored settings start it, the Setup page's
// box and port switch it, locks are stored and keep a crosspoint click from switching.

#include "protocol/matrixsession.h"
#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "router/routersettings.h"
#include "support/windowfixture.h"
#include "ui/crosspointgeometry.h"
#include "ui/crosspointpage.h"
#include "ui/setuppage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>

using router::RouterSettings;
using testsupport::WindowFixture;

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Hovers over the crosspoint (input, output) and clicks it.
void click(ui::CrosspointPage *page, int input, int output) {
    const ui::PanelGeometry &g = page->panelState().geometry;
    int column = 0;
    int row = 0;
    QVERIFY(ui::ButtonCell(g, input, output, &column, &row));
    const QPoint p(column * g.pitchX() + g.cellWidth / 2, row * g.pitchY() + g.cellHeight / 2);
    page->Image_BSMouseMove(p);
    page->Image_BSMouseDown(Qt::LeftButton, p);
    page->Image_BSMouseUp(Qt::LeftButton, p);
}

} // namespace

class TestRouterWindow : public QObject {
    Q_OBJECT
private slots:
    void storedSettingsStartTheServerAndSetupSwitchesIt();
    void lockedOutputIgnoresClicksAndLocksAreStored();
    void startWithTheServerOffWritesNothingAndSwitchingOnStoresTheId();
};

void TestRouterWindow::storedSettingsStartTheServerAndSetupSwitchesIt() {
    WindowFixture f;
    const quint16 port = freePort();
    const RouterSettings on{true, port, QStringLiteral("127.0.0.1")};
    QVERIFY(on.save(*f.store));
    ui::TForm1 &w = f.create();
    router::RouterServer &server = w.session().router();
    QVERIFY(server.isListening());
    QCOMPARE(server.serverPort(), port);
    ui::SetupPage *setup = w.setupPage();
    QVERIFY(setup->CheckBox_RouterServer->isChecked());
    QCOMPARE(setup->SpinEdit_RouterPort->value(), int(port));
    QVERIFY(!server.uniqueId().isEmpty());
    QString storedId;
    QVERIFY(settings::RegReadString(*f.store, router::RouterServer::kUniqueIdValue, &storedId));
    QCOMPARE(server.uniqueId(), storedId);

    setup->CheckBox_RouterServer->click();
    QVERIFY(!server.isListening());
    const RouterSettings off = RouterSettings::load(*f.store);
    QVERIFY(!off.enabled);
    QCOMPARE(off.port, port);
    QCOMPARE(off.allowList, QStringLiteral("127.0.0.1")); // the list stays as stored

    // A new port takes effect at the next switching on.
    const quint16 other = freePort();
    setup->SpinEdit_RouterPort->setValue(other);
    emit setup->SpinEdit_RouterPort->editingFinished();
    QVERIFY(!server.isListening());
    setup->CheckBox_RouterServer->click();
    QVERIFY(server.isListening());
    QCOMPARE(server.serverPort(), other);
    const RouterSettings onAgain{true, other, QStringLiteral("127.0.0.1")};
    QCOMPARE(RouterSettings::load(*f.store), onAgain);

    // The panel's switch mode is the one router changes use.
    w.crosspointPage()->ComboBox_BS_SwitchMode->setCurrentIndex(3);
    QCOMPARE(server.switchMode(), 3);
}

void TestRouterWindow::lockedOutputIgnoresClicksAndLocksAreStored() {
    WindowFixture f;
    f.data().MtrxKind = QStringLiteral("VGA-8x4");
    ui::TForm1 &w = f.create();
    QVERIFY(!w.session().router().isListening()); // off unless stored on
    router::OutputLocks &locks = w.session().locks();
    QVERIFY(locks.lock(2, router::OutputLocks::kStation));
    QString stored;
    QVERIFY(settings::RegReadString(*f.store, router::OutputLocks::kValueName, &stored));
    QCOMPARE(stored, QStringLiteral("2=station"));

    const QStringList before = w.session().log().sent();
    click(w.crosspointPage(), 3, 2);
    QCOMPARE(w.session().log().sent(), before);
    QCOMPARE(w.session().model().route(2), quint8(0));
    click(w.crosspointPage(), 3, 1);
    QCOMPARE(w.session().log().sent().size(), before.size() + 1);
    QCOMPARE(w.session().model().route(1), quint8(3));
}

void TestRouterWindow::startWithTheServerOffWritesNothingAndSwitchingOnStoresTheId() {
    WindowFixture f;
    const quint16 port = freePort();
    const RouterSettings off{false, port, QStringLiteral("127.0.0.1")};
    QVERIFY(off.save(*f.store));
    ui::TForm1 &w = f.create();
    router::RouterServer &server = w.session().router();
    QVERIFY(!server.isListening());
    // Off, the server needs no ID: the start stores none.
    QString storedId;
    QVERIFY(!settings::RegReadString(*f.store, router::RouterServer::kUniqueIdValue, &storedId));

    w.setupPage()->CheckBox_RouterServer->click();
    QVERIFY(server.isListening());
    QVERIFY(settings::RegReadString(*f.store, router::RouterServer::kUniqueIdValue, &storedId));
    QCOMPARE(server.uniqueId(), storedId);
    // The same ID on every later run.
    w.setupPage()->CheckBox_RouterServer->click();
    w.setupPage()->CheckBox_RouterServer->click();
    QCOMPARE(server.uniqueId(), storedId);
}

QTEST_MAIN(TestRouterWindow)
#include "tst_routerwindow.moc"

// The window's side of the router control server: stored settings start it, the Setup page's
// box and port switch it, locks are stored and keep a crosspoint click from switching. The
// crosspoint page shows and changes locks and take mode; the Setup page sets the allow-list.

#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "router/routersettings.h"
#include "router/storewatch.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "settings/settings.h"
#include "support/spinuntil.h"
#include "support/windowfixture.h"
#include "ui/crosspointgeometry.h"
#include "ui/crosspointgrid.h"
#include "ui/crosspointpage.h"
#include "ui/crosspointstrips.h"
#include "ui/setuppage.h"
#include "ui/uitexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using router::RouterSettings;
using testsupport::spinUntil;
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

// A router panel on 127.0.0.1 connected to the window's router server (started on a free
// port); it keeps what it receives after the status dump.
struct PanelClient {
    QTcpSocket socket;
    QByteArray received;

    bool connectTo(router::RouterServer &server) {
        server.setPort(freePort());
        if (!server.setActive(true))
            return false;
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        return waitFor("END PRELUDE:\n\n");
    }
    bool waitFor(const QByteArray &text) {
        return spinUntil([&] { return received.contains(text); });
    }
};

// The strip that holds the output labels, and the point of output `output`'s label on it.
ui::PortLabelStrip *outputStrip(ui::CrosspointPage *page, int output, QPoint *at) {
    const bool vertical = page->panelState().geometry.inputsAcross;
    ui::PortLabelStrip *strip = vertical ? page->Panel_Vert_PortLbl : page->Panel_Horz_PortLbl;
    for (const ui::PortLabel &label : strip->labels()) {
        if (label.port == output)
            *at = vertical ? QPoint(strip->width() / 2, label.geometry.top() + 4)
                           : QPoint(label.geometry.left() + 2, strip->height() / 2);
    }
    return strip;
}

bool labelLocked(ui::CrosspointPage *page, int output) {
    const bool vertical = page->panelState().geometry.inputsAcross;
    for (const auto &label : page->portLabels()) {
        if (label.horizontal != vertical && label.port == output)
            return label.locked;
    }
    return false;
}

QString storedLocks(testsupport::WindowFixture &f) {
    QString text;
    settings::RegReadString(*f.store, router::OutputLocks::kValueName, &text);
    return text;
}

} // namespace

class TestRouterWindow : public QObject {
    Q_OBJECT
private slots:
    void storedSettingsStartTheServerAndSetupSwitchesIt();
    void lockedOutputIgnoresClicksAndLocksAreStored();
    void outputLabelsLockAndShowTheLock();
    void locksChangedElsewhereShowAtOnce();
    void matrixctlLocksShowInARunningWindow();
    void takeModeArmsAndTakesAtOnce();
    void allowListIsCheckedStoredAndApplied_data();
    void allowListIsCheckedStoredAndApplied();
    void startWithTheServerOffWritesNothingAndSwitchingOnStoresTheId();
    void unreadableStoredAllowListLetsNoOneIn();
};

void TestRouterWindow::storedSettingsStartTheServerAndSetupSwitchesIt() {
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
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
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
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

void TestRouterWindow::outputLabelsLockAndShowTheLock() {
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
    f.data().MtrxKind = QStringLiteral("VGA-8x4");
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    ui::CrosspointPage *page = w.crosspointPage();
    router::OutputLocks &locks = w.session().locks();
    QPoint at;
    ui::PortLabelStrip *strip = outputStrip(page, 3, &at);
    const int index = 2; // output 3's label

    // Ctrl+click locks for this station: stored, marked, and a click no longer switches it.
    QVERIFY(strip->lockMarkRect(index).isEmpty());
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, at);
    QCOMPARE(locks.owner(3), router::OutputLocks::kStation);
    QCOMPARE(storedLocks(f), QStringLiteral("3=station"));
    QVERIFY(labelLocked(page, 3));
    QVERIFY(!labelLocked(page, 2));
    QVERIFY(!strip->lockMarkRect(index).isEmpty());
    const QStringList before = w.session().log().sent();
    click(page, 5, 3);
    QCOMPARE(w.session().log().sent(), before);
    QCOMPARE(w.session().model().route(3), quint8(0));
    // A plain click on the label changes nothing; Ctrl+click again unlocks.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(locks.isLocked(3));
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, at);
    QVERIFY(!locks.isLocked(3));
    QVERIFY(!labelLocked(page, 3));
    QCOMPARE(storedLocks(f), QString());

    // The right button opens the label's menu: lock, then unlock.
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, at);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Lock output 3"));
    menu->actions().first()->trigger();
    menu->close();
    QVERIFY(locks.isLocked(3));
    std::unique_ptr<QMenu> unlockMenu(page->portLabelMenu(strip == page->Panel_Horz_PortLbl, 3));
    QCOMPARE(unlockMenu->actions().first()->text(), QStringLiteral("Unlock output 3"));
    unlockMenu->actions().first()->trigger();
    QVERIFY(!locks.isLocked(3));

    // A router panel's lock is named and stays; input labels have no menu.
    QVERIFY(locks.lock(2, QStringLiteral("panel-1")));
    QVERIFY(labelLocked(page, 2));
    const bool outputsAcross = strip == page->Panel_Horz_PortLbl;
    std::unique_ptr<QMenu> panelMenu(page->portLabelMenu(outputsAcross, 2));
    QCOMPARE(panelMenu->actions().first()->text(),
             QStringLiteral("Output 2 is locked by a router panel"));
    QVERIFY(!panelMenu->actions().first()->isEnabled());
    QVERIFY(!page->toggleOutputLock(2));
    QCOMPARE(locks.owner(2), QStringLiteral("panel-1"));
    QVERIFY(!page->portLabelMenu(!outputsAcross, 2));

    // The mark follows a rebuild (another switch mode) and another language's texts.
    page->ComboBox_BS_SwitchMode->setCurrentIndex(2);
    QVERIFY(labelLocked(page, 2));
    f.data().Language = 1;
    std::unique_ptr<QMenu> zhMenu(page->portLabelMenu(outputsAcross, 1));
    QCOMPARE(zhMenu->actions().first()->text(), ui::UiTextOf(1, ui::UiText::LockOutput).arg(1));
}

void TestRouterWindow::locksChangedElsewhereShowAtOnce() {
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
    f.data().MtrxKind = QStringLiteral("VGA-8x4");
    ui::TForm1 &w = f.create();
    auto watch = std::make_unique<router::StoreWatch>();
    router::StoreWatch *report = watch.get();
    w.session().locks().setStoreWatch(std::move(watch));
    PanelClient panel;
    QVERIFY(panel.connectTo(w.session().router()));
    panel.received.clear();

    // matrixctl lock 4 writes the stored value; the store reports a change.
    f.store->writeString(router::OutputLocks::kValueName, QStringLiteral("4=station"));
    emit report->changed();
    QVERIFY(labelLocked(w.crosspointPage(), 4));
    QVERIFY(panel.waitFor("VIDEO OUTPUT LOCKS:\n3 L\n\n"));
    const QStringList before = w.session().log().sent();
    click(w.crosspointPage(), 2, 4);
    QCOMPARE(w.session().log().sent(), before);

    // A lock taken here next keeps the one taken elsewhere meanwhile (not yet reported).
    f.store->writeString(router::OutputLocks::kValueName, QStringLiteral("1=station;4=station"));
    QVERIFY(w.crosspointPage()->toggleOutputLock(2));
    QCOMPARE(storedLocks(f), QStringLiteral("1=station;2=station;4=station"));
    QVERIFY(labelLocked(w.crosspointPage(), 1));

    // matrixctl unlock 4.
    f.store->writeString(router::OutputLocks::kValueName, QStringLiteral("1=station;2=station"));
    emit report->changed();
    QVERIFY(!labelLocked(w.crosspointPage(), 4));
    click(w.crosspointPage(), 2, 4);
    QCOMPARE(w.session().model().route(4), quint8(2));
}

void TestRouterWindow::matrixctlLocksShowInARunningWindow() {
    // The window on the per-user store file, as matrixctl uses it, in a private home.
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("XDG_CONFIG_HOME");
    const QString previousDir = QDir::currentPath();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QDir::setCurrent(home.path());
    {
        settings::Settings settings(nullptr, home.filePath(QStringLiteral("vududoro")));
        settings.data().Language = 0;
        testsupport::FakeSerialPort comm;
        testsupport::FakeTcpClient tcp;
        testsupport::RecordingMessageBoxes boxes;
        ui::TForm1 w(settings, comm, tcp, boxes, {});
        w.FormCreate();
        QSignalSpy spy(&w.session().locks(), &router::OutputLocks::lockChanged);
        const auto matrixctl = [](const QStringList &args) {
            QProcess p;
            p.start(QStringLiteral(MATRIXCTL_PATH), args);
            return p.waitForFinished(30000) ? p.exitCode() : -1;
        };

        QCOMPARE(matrixctl({QStringLiteral("lock"), QStringLiteral("2")}), 0);
        QVERIFY(spy.wait(5000));
        QVERIFY(labelLocked(w.crosspointPage(), 2));
        const QStringList before = w.session().log().sent();
        click(w.crosspointPage(), 1, 2);
        QCOMPARE(w.session().log().sent(), before);

        spy.clear();
        QCOMPARE(matrixctl({QStringLiteral("unlock"), QStringLiteral("2")}), 0);
        QVERIFY(spy.wait(5000));
        QVERIFY(!labelLocked(w.crosspointPage(), 2));
        QVERIFY(!w.session().locks().isLocked(2));
    }
    QDir::setCurrent(previousDir);
    qputenv("XDG_CONFIG_HOME", previousHome);
}

void TestRouterWindow::takeModeArmsAndTakesAtOnce() {
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
    f.data().MtrxKind = QStringLiteral("VGA-8x4");
    ui::TForm1 &w = f.create();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ui::CrosspointPage *page = w.crosspointPage();
    w.PageControl1->setCurrentIndex(1);
    page->Image_BS->setFocus(); // the keys work while the focus is on the page
    router::TakeMode &take = w.session().takeMode();
    protocol::MatrixModel &model = w.session().model();
    PanelClient panel;
    QVERIFY(panel.connectTo(w.session().router()));
    QVERIFY(panel.received.contains("CONFIGURATION:\nTake Mode: false\n\n"));
    panel.received.clear();

    QVERIFY(!page->Button_BS_Take->isEnabled());
    page->CheckBox_BS_TakeMode->click();
    QVERIFY(take.isEnabled());
    QVERIFY(!page->Button_BS_Take->isEnabled()); // nothing armed yet
    QVERIFY(panel.waitFor("CONFIGURATION:\nTake Mode: true\n\n"));

    // Clicks arm: drawn armed, not lit, nothing sent, routing unchanged.
    const ui::PanelGeometry &g = page->panelState().geometry;
    const auto cell = [&g](int input, int output) {
        int column = 0;
        int row = 0;
        ui::ButtonCell(g, input, output, &column, &row);
        return QPoint(column, row);
    };
    const QStringList before = w.session().log().sent();
    click(page, 2, 1);
    click(page, 5, 3);
    click(page, 6, 3); // replaces 5 -> 3
    QCOMPARE(w.session().log().sent(), before);
    QCOMPARE(model.route(1), quint8(0));
    QVERIFY(page->Image_BS->isArmed(cell(2, 1).x(), cell(2, 1).y()));
    QVERIFY(!page->Image_BS->isLit(cell(2, 1).x(), cell(2, 1).y()));
    QVERIFY(page->Image_BS->isArmed(cell(6, 3).x(), cell(6, 3).y()));
    QVERIFY(!page->Image_BS->isArmed(cell(5, 3).x(), cell(5, 3).y()));
    QVERIFY(page->Button_BS_Take->isEnabled());

    // Escape drops them all.
    QTest::keyClick(page->Image_BS, Qt::Key_Escape);
    QVERIFY(take.armed().isEmpty());
    QVERIFY(!page->Image_BS->isArmed(cell(2, 1).x(), cell(2, 1).y()));

    // A locked output is not armed; one locked after arming is left out of the Take.
    QVERIFY(w.session().locks().lock(4, router::OutputLocks::kStation));
    click(page, 7, 4);
    QVERIFY(take.armed().isEmpty());
    click(page, 2, 1);
    click(page, 6, 3);
    click(page, 3, 2);
    QVERIFY(w.session().locks().lock(2, router::OutputLocks::kStation));

    // Enter sends what is armed at once: one multi-switch command for the small ports.
    QTest::keyClick(page->Image_BS, Qt::Key_Return);
    const QStringList sent = w.session().log().sent();
    QCOMPARE(sent.size(), before.size() + 1);
    QCOMPARE(model.route(1), quint8(2));
    QCOMPARE(model.route(3), quint8(6));
    QCOMPARE(model.route(2), quint8(0));
    QVERIFY(take.armed().isEmpty());
    QVERIFY(page->Image_BS->isLit(cell(2, 1).x(), cell(2, 1).y()));
    QVERIFY(!page->Image_BS->isArmed(cell(2, 1).x(), cell(2, 1).y()));
    QVERIFY(panel.waitFor("VIDEO OUTPUT ROUTING:\n0 1\n"));

    // The Take button does the same; turning take mode off drops what is armed.
    click(page, 8, 1);
    page->Button_BS_Take->click();
    QCOMPARE(model.route(1), quint8(8));
    click(page, 1, 3);
    page->CheckBox_BS_TakeMode->click();
    QVERIFY(!take.isEnabled());
    QVERIFY(take.armed().isEmpty());
    QVERIFY(!page->Button_BS_Take->isEnabled());
    QVERIFY(panel.waitFor("CONFIGURATION:\nTake Mode: false\n\n"));
    // Without take mode, Enter switches the framed crosspoint again.
    QTest::keyClick(page->Image_BS, Qt::Key_Return);
    QCOMPARE(model.route(3), quint8(1));
}

void TestRouterWindow::allowListIsCheckedStoredAndApplied_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 0;
    QTest::newRow("Chinese Simplified") << 1;
    QTest::newRow("Chinese Traditional") << 2;
}

void TestRouterWindow::allowListIsCheckedStoredAndApplied() {
    QFETCH(int, language);
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
    f.data().Language = static_cast<qint8>(language);
    const quint16 port = freePort();
    QVERIFY((RouterSettings{true, port, QString()}).save(*f.store));
    ui::TForm1 &w = f.create();
    ui::SetupPage *setup = w.setupPage();
    QCOMPARE(setup->Label_AllowList->text(), ui::UiTextOf(language, ui::UiText::PeerAllowList));
    QCOMPARE(setup->Edit_AllowList->text(), QString());

    // A bad entry is refused with a message naming it; nothing is stored.
    setup->Edit_AllowList->setText(QStringLiteral("127.0.0.1, 10.0.0.300"));
    emit setup->Edit_AllowList->editingFinished();
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(
        f.boxes.boxes.first().text,
        ui::UiTextOf(language, ui::UiText::PeerAllowListBad).arg(QStringLiteral("10.0.0.300")));
    QVERIFY(!f.store->strings.contains(router::SharedAllowList::kValueName));
    QCOMPARE(setup->Edit_AllowList->text(), QString());

    // A list without the loopback address: stored, the client let in before is dropped, and a
    // new client from 127.0.0.1 is turned away.
    QTcpSocket earlier;
    QByteArray earlierReceived;
    QObject::connect(&earlier, &QTcpSocket::readyRead,
                     [&] { earlierReceived += earlier.readAll(); });
    earlier.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(spinUntil([&] { return earlierReceived.contains("END PRELUDE:"); }));
    setup->Edit_AllowList->setText(QStringLiteral(" 10.0.0.0/8;192.168.1.20 "));
    emit setup->Edit_AllowList->editingFinished();
    QVERIFY(spinUntil([&] { return earlier.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(f.store->strings.value(router::SharedAllowList::kValueName),
             QStringLiteral("10.0.0.0/8, 192.168.1.20/32"));
    QCOMPARE(setup->Edit_AllowList->text(), QStringLiteral("10.0.0.0/8, 192.168.1.20/32"));
    QVERIFY(w.session().router().isListening());
    {
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(spinUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(!refused.bytesAvailable());
    }
    // With 127.0.0.1 in the list the client gets the dump.
    setup->Edit_AllowList->setText(QStringLiteral("127.0.0.1"));
    emit setup->Edit_AllowList->editingFinished();
    QTcpSocket allowed;
    QByteArray received;
    QObject::connect(&allowed, &QTcpSocket::readyRead, [&] { received += allowed.readAll(); });
    allowed.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(spinUntil([&] { return received.contains("END PRELUDE:"); }));
}

void TestRouterWindow::startWithTheServerOffWritesNothingAndSwitchingOnStoresTheId() {
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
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

void TestRouterWindow::unreadableStoredAllowListLetsNoOneIn() {
    // A list edited by hand into something unreadable must not open the servers to everyone.
    WindowFixture f;
    f.data().ServerName = QStringLiteral("127.0.0.1"); // the switcher behind a relay
    const quint16 port = freePort();
    QVERIFY((RouterSettings{true, port, QString()}).save(*f.store));
    const QString stored = QStringLiteral("127.0.0.1, lectern.local");
    QVERIFY(router::SharedAllowList::save(*f.store, stored));
    ui::TForm1 &w = f.create();
    QVERIFY(w.statusText(2).contains(QStringLiteral("lectern.local")));
    QCOMPARE(w.setupPage()->Edit_AllowList->text(), stored); // shown as stored, to be corrected
    QVERIFY(w.session().router().isListening());
    {
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(spinUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(!refused.bytesAvailable());
    }
    // Cleared on the Setup page: everyone may connect again, and the empty list is stored.
    w.setupPage()->Edit_AllowList->setText(QString());
    emit w.setupPage()->Edit_AllowList->editingFinished();
    QCOMPARE(f.store->strings.value(router::SharedAllowList::kValueName), QString());
    {
        QTcpSocket anyone;
        QByteArray dump;
        QObject::connect(&anyone, &QTcpSocket::readyRead, [&] { dump += anyone.readAll(); });
        anyone.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(spinUntil([&] { return dump.contains("END PRELUDE:"); }));
    }
    // Corrected on the Setup page, the list is in force again.
    w.setupPage()->Edit_AllowList->setText(QStringLiteral("127.0.0.1"));
    emit w.setupPage()->Edit_AllowList->editingFinished();
    QTcpSocket allowed;
    QByteArray received;
    QObject::connect(&allowed, &QTcpSocket::readyRead, [&] { received += allowed.readAll(); });
    allowed.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(spinUntil([&] { return received.contains("END PRELUDE:"); }));
}

QTEST_MAIN(TestRouterWindow)
#include "tst_routerwindow.moc"

/*
 * Tests the serial layer against a switcher simulated on a pseudo-terminal: the chunker that cuts
 * received bytes at 2048 and at silence, the mapping of COM names to device paths and its stored
 * text, StartComm's result codes and open errors, write order across threads, and what unplugging
 * does. Most tests set a device path with setCommName, call StartComm and then write or inject
 * bytes. A QSignalSpy on receiveData records one call per delivered chunk, with the bytes as its
 * first argument, so chunks.at(n).at(0) is the n-th chunk.
 */
#include "protocol/comportmap.h"
#include "protocol/qtserialport.h"
#include "protocol/receivechunker.h"
#include "settings/filevaluestore.h"
#include "simulator/simulatorpty.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using protocol::ComPortMap;
using protocol::QtSerialPort;
using protocol::ReceiveChunker;
using protocol::SerialPort;
using simulator::SimulatorPty;

// A port opened on a simulated switcher, with its received chunks recorded.
struct Link {
    // Declared first, so it is built before the port and destroyed after the spy and the port.
    SimulatorPty sim;
    QtSerialPort port;
    // Needs the port's address, so it must stay declared after port.
    QSignalSpy chunks{&port, &SerialPort::receiveData};

    // True only when the simulator started and StartComm gave 1, the code for a fresh opening.
    bool open() {
        if (!sim.start())
            return false;
        port.setCommName(sim.devicePath());
        return port.StartComm() == 1;
    }
};

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void chunkerCutsAtTheLimit_data();
    void chunkerCutsAtTheLimit();
    void comNamesMapToDevicePaths();
    void openingReportsResultCodes();
    void commandGoesOutAndReplyComesBackAsOneChunk();
    void writesFromAnotherThreadGoOutInCallOrder();
    void closedPortRefusesWrites();
    void silenceEndsAChunk();
    void bytesWithoutPauseStayInOneChunk();
    void longInputIsCutAt2048Bytes();
    void zeroBytesAreDelivered();
    void unpluggedPortCountsAsClosed();
    void stopCommDiscardsAndCloses();
    void storedMappingIsReadAtEachOpening();
    void failedOpeningsTellTheirReason();
};

// Worked rows: 5000 bytes in one read give 2048 + 2048 = 4096 in full chunks, leaving 904; reads
// of 1000, 1000 and 100 make 2100, so one full chunk and 52 left for the flush.
void TestSerialPort::chunkerCutsAtTheLimit_data() {
    QTest::addColumn<QList<int>>("feeds");
    QTest::addColumn<QList<int>>("fullChunks");
    QTest::addColumn<int>("pendingAtSilence");
    QTest::newRow("small") << QList<int>{10} << QList<int>{} << 10;
    QTest::newRow("exactly the limit") << QList<int>{2048} << QList<int>{2048} << 0;
    QTest::newRow("over the limit in one read")
        << QList<int>{5000} << QList<int>{2048, 2048} << 904;
    QTest::newRow("limit reached across reads")
        << QList<int>{1000, 1000, 100} << QList<int>{2048} << 52;
}

void TestSerialPort::chunkerCutsAtTheLimit() {
    QFETCH(QList<int>, feeds);
    QFETCH(QList<int>, fullChunks);
    QFETCH(int, pendingAtSilence);
    ReceiveChunker chunker;
    QByteArray all;
    QByteArray out;
    QList<int> sizes;
    int counter = 0;
    for (int n : feeds) {
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>(counter++);
        all += bytes;
        // feed returns only the full chunks it could cut; the rest stays pending until flush.
        for (const QByteArray &c : chunker.feed(bytes)) {
            sizes << static_cast<int>(c.size());
            out += c;
        }
    }
    QCOMPARE(sizes, fullChunks);
    const QByteArray rest = chunker.flush();
    QCOMPARE(rest.size(), pendingAtSilence);
    // Full chunks plus the flushed rest must rebuild the input exactly, and flush must leave
    // nothing pending.
    QCOMPARE(out + rest, all);
    QVERIFY(!chunker.hasPending());
}

// Off Windows, COMn defaults to /dev/ttyS(n-1) for n from 1 to 8.
void TestSerialPort::comNamesMapToDevicePaths() {
    ComPortMap map;
#ifndef Q_OS_WIN
    QCOMPARE(map.devicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(map.devicePath(QStringLiteral("COM8")), QStringLiteral("/dev/ttyS7"));
    QVERIFY(map.setDevice(3, QStringLiteral("/dev/ttyUSB0")));
    // The COM name is matched without regard to case.
    QCOMPARE(map.devicePath(QStringLiteral("com3")), QStringLiteral("/dev/ttyUSB0"));
#endif
    QCOMPARE(map.devicePath(QStringLiteral("/dev/pts/7")), QStringLiteral("/dev/pts/7"));
    // Paths and names outside COM1..COM8 come back unchanged.
    QCOMPARE(map.devicePath(QStringLiteral("COM9")), QStringLiteral("COM9"));
    // Slot 9 and a blank path are refused.
    QVERIFY(!map.setDevice(9, QStringLiteral("/dev/x")));
    QVERIFY(!map.setDevice(2, QStringLiteral("  ")));
    // A control character would split or hide part of the stored line: refused, nothing changes.
    QVERIFY(!map.setDevice(8, QStringLiteral("/dev/ttyUSB0\nCOM1=/dev/null")));
    // The explicit length 11 keeps the embedded NUL as part of the string.
    QVERIFY(!map.setDevice(8, QString::fromUtf16(u"/dev/tty\0S1", 11)));
    QVERIFY(!map.setDevice(8, QStringLiteral("/dev/x\u0085")));
    QCOMPARE(map.device(8), QStringLiteral("/dev/ttyS7"));
    QCOMPARE(map.device(1), QStringLiteral("/dev/ttyS0"));
    // Blanks around a path are dropped; an '=' inside one is kept.
    QVERIFY(map.setDevice(5, QStringLiteral(" /dev/by-id/a=b ")));
    QCOMPARE(map.device(5), QStringLiteral("/dev/by-id/a=b"));
    // fromText skips lines it cannot read ("junk") and slots out of range (COM0); the round trip
    // shows neither changed the map.
    const ComPortMap back = ComPortMap::fromText(map.toText() + "junk\nCOM0=/x\n");
    QCOMPARE(back.toText(), map.toText());

    // Kept in the store as a value of its own, beside the settings record.
    QTemporaryDir dir;
    settings::FileValueStore store(dir.filePath(QStringLiteral("settings.json")));
    // A store with no stored map loads the defaults.
    QCOMPARE(ComPortMap::load(store).toText(), ComPortMap().toText());
    QVERIFY(map.save(store));
    // A second store on the same file sees the saved map, so save reached the file.
    settings::FileValueStore again(dir.filePath(QStringLiteral("settings.json")));
    QCOMPARE(ComPortMap::load(again).toText(), map.toText());
    QString raw;
    // The text is kept under the value name "ComPortMap".
    QVERIFY(settings::RegReadString(again, QStringLiteral("ComPortMap"), &raw));
    QVERIFY(raw.contains(QLatin1String("COM3=")));
}

void TestSerialPort::openingReportsResultCodes() {
    SimulatorPty sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QtSerialPort port;
    QVERIFY(!port.isOpen());
    port.setCommName(sim.devicePath());
    port.setBaudRate(19200);
    // 1 means newly opened; 0 below means it was open already and stays open.
    QCOMPARE(port.StartComm(), 1);
    QVERIFY(port.isOpen());
    QCOMPARE(port.StartComm(), 0); // already open

    QtSerialPort missing;
    missing.setCommName(QStringLiteral("/dev/no-such-serial-device"));
    QCOMPARE(missing.StartComm(), -1);
    QVERIFY(!missing.isOpen());

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QtSerialPort plain;
    plain.setCommName(file.fileName());
    // An existing file that is not a serial device gives -2, kept apart from -1 for a missing one.
    QCOMPARE(plain.StartComm(), -2); // not a serial device
    QVERIFY(!plain.isOpen());

#ifndef Q_OS_WIN
    // A COM name opens the device it maps to.
    ComPortMap map;
    map.setDevice(4, sim.devicePath());
    QtSerialPort mapped;
    mapped.setPortMap(map);
    mapped.setCommName(QStringLiteral("COM4"));
    // The first port still holds the simulator's device; failedOpeningsTellTheirReason shows a
    // second opening of a held device fails as busy.
    port.StopComm();
    QCOMPARE(mapped.StartComm(), 1);
#endif
}

void TestSerialPort::commandGoesOutAndReplyComesBackAsOneChunk() {
    SimulatorPty sim(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
    QVERIFY(sim.start());
    QtSerialPort port;
    port.setCommName(sim.devicePath());
    QCOMPARE(port.StartComm(), 1);
    QSignalSpy chunks(&port, &SerialPort::receiveData);
    QThread *deliveredOn = nullptr;
    connect(&port, &SerialPort::receiveData, this, [&] { deliveredOn = QThread::currentThread(); });
    // Only the last command is a status query. Output 2 takes input 3 on both planes and output 4
    // input 1 on video, so the reply lists video 00 03 00 01, then audio 00 03 00 00.
    QVERIFY(port.WriteCommData("*02<03!"));
    QVERIFY(port.WriteCommData("*04[01!"));
    QVERIFY(port.WriteCommData("*!"));
    QVERIFY(chunks.wait(5000));
    // The three writes produce one reply, delivered as a single chunk.
    QCOMPARE(chunks.count(), 1);
    QCOMPARE(chunks.at(0).at(0).toByteArray(), QByteArray("A:0003000100030000"));
    // The chunk reaches connected slots on the test's own thread.
    QCOMPARE(deliveredOn, QThread::currentThread());
    QVERIFY(port.WriteCommData("*?!"));
    QVERIFY(chunks.wait(5000));
    QCOMPARE(chunks.at(1).at(0).toByteArray(), QByteArray("A:VGA-8x4"));
}

void TestSerialPort::writesFromAnotherThreadGoOutInCallOrder() {
    SimulatorPty sim;
    QVERIFY(sim.start());
    QByteArray arrived;
    connect(&sim, &SimulatorPty::bytesReceived, this, [&](const QByteArray &b) { arrived += b; });
    QtSerialPort port;
    port.setCommName(sim.devicePath());
    QCOMPARE(port.StartComm(), 1);
    QByteArray expected;
    for (int i = 0; i < 200; ++i)
        expected += "W" + QByteArray::number(i) + ';';
    // The lambda uses port by reference, so the thread must have finished before port goes out of
    // scope.
    QThread *writer = QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            port.WriteCommData("W" + QByteArray::number(i) + ';');
    });
    writer->start();
    QVERIFY(writer->wait(10000));
    delete writer;
    // Waits for the full length first, then compares content, so a misordered write shows as a
    // mismatch.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), expected.size(), 5000);
    QCOMPARE(arrived, expected);
}

void TestSerialPort::closedPortRefusesWrites() {
    QtSerialPort port;
    // A port never opened refuses writes; an open one refuses an empty buffer.
    QVERIFY(!port.WriteCommData("*!"));
    SimulatorPty sim;
    QVERIFY(sim.start());
    port.setCommName(sim.devicePath());
    QCOMPARE(port.StartComm(), 1);
    QVERIFY(!port.WriteCommData(QByteArray()));
    QVERIFY(port.WriteCommData("x"));
}

void TestSerialPort::silenceEndsAChunk() {
    Link link;
    QVERIFY(link.open());
    // Waiting for the first chunk before the second injection leaves a pause that closes it.
    link.sim.inject("A:01");
    QVERIFY(link.chunks.wait(5000));
    link.sim.inject("02");
    QVERIFY(link.chunks.wait(5000));
    QCOMPARE(link.chunks.count(), 2);
    QCOMPARE(link.chunks.at(0).at(0).toByteArray(), QByteArray("A:01"));
    QCOMPARE(link.chunks.at(1).at(0).toByteArray(), QByteArray("02"));
}

void TestSerialPort::bytesWithoutPauseStayInOneChunk() {
    Link link;
    QVERIFY(link.open());
    // Three injections with no wait between them arrive as one chunk.
    link.sim.inject("A:01");
    link.sim.inject("02");
    link.sim.inject("0003");
    QVERIFY(link.chunks.wait(5000));
    QCOMPARE(link.chunks.count(), 1);
    QCOMPARE(link.chunks.at(0).at(0).toByteArray(), QByteArray("A:01020003"));
}

void TestSerialPort::longInputIsCutAt2048Bytes() {
    Link link;
    QVERIFY(link.open());
    QByteArray sent;
    for (int i = 0; i < 5000; ++i)
        sent += static_cast<char>('a' + i % 26);
    // Cut as in the chunker's row: 2048, 2048, then the 904 left once the line falls silent.
    link.sim.inject(sent);
    QTRY_COMPARE_WITH_TIMEOUT(link.chunks.count(), 3, 5000);
    QCOMPARE(link.chunks.at(0).at(0).toByteArray(), sent.left(2048));
    QCOMPARE(link.chunks.at(1).at(0).toByteArray(), sent.mid(2048, 2048));
    QCOMPARE(link.chunks.at(2).at(0).toByteArray(), sent.mid(4096));
}

void TestSerialPort::zeroBytesAreDelivered() {
    Link link;
    QVERIFY(link.open());
    QByteArray arrived;
    connect(&link.sim, &SimulatorPty::bytesReceived, this,
            [&](const QByteArray &b) { arrived += b; });
    // The explicit length keeps the zero byte; both directions must pass it through.
    const QByteArray multi("A\x01\x00\x02\x03#", 6);
    QVERIFY(link.port.WriteCommData(multi));
    QTRY_COMPARE_WITH_TIMEOUT(arrived, multi, 5000);
    link.sim.inject(QByteArray("A:\x00\x11", 4));
    QVERIFY(link.chunks.wait(5000));
    QCOMPARE(link.chunks.at(0).at(0).toByteArray(), QByteArray("A:\x00\x11", 4));
}

void TestSerialPort::unpluggedPortCountsAsClosed() {
    auto sim = std::make_unique<SimulatorPty>();
    QVERIFY(sim->start());
    const QString path = sim->devicePath();
    QtSerialPort port;
    port.setCommName(path);
    QCOMPARE(port.StartComm(), 1);
    QSignalSpy lost(&port, &QtSerialPort::portLost);
    QSignalSpy chunks(&port, &SerialPort::receiveData);
    sim->inject("A:0102");
    QVERIFY(chunks.wait(5000));
    // Losing the device emits portLost, marks the port closed and refuses writes; no further chunk
    // appears.
    sim->unplug();
    QVERIFY(lost.wait(5000));
    QVERIFY(!port.isOpen());
    QVERIFY(!port.WriteCommData("*!"));
    QCOMPARE(chunks.count(), 1);
    // The device is gone: opening again fails like any missing device (unless a pseudo-terminal
    // of another program has taken the freed name meanwhile).
    sim.reset();
    // Checked only when the freed name is really gone.
    if (!QFile::exists(path)) {
        QVERIFY(port.StartComm() < 0);
        QVERIFY(!port.isOpen());
    }
}

void TestSerialPort::stopCommDiscardsAndCloses() {
    Link link;
    QVERIFY(link.open());
    link.sim.inject("A:01");
    // The chunk must have arrived before StopComm is called.
    QTRY_VERIFY_WITH_TIMEOUT(link.chunks.count() == 1, 5000);
    link.port.StopComm();
    QVERIFY(!link.port.isOpen());
    // A second StopComm on a closed port has no effect, and the port reopens under the same name.
    link.port.StopComm(); // nothing to do
    QCOMPARE(link.port.StartComm(), 1);
    QVERIFY(link.port.isOpen());
}

void TestSerialPort::storedMappingIsReadAtEachOpening() {
#ifdef Q_OS_WIN
    QSKIP("COM names are the devices on Windows");
#else
    // A port without a mapping of its own reads the user's stored one at every opening: a COM
    // port mapped anew meanwhile (by matrixctl ports --map, or the window) opens its new device.
    SimulatorPty first;
    SimulatorPty second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    // loadUser and saveUser read and write the user's stored map that a port without its own map
    // uses.
    ComPortMap map = ComPortMap::loadUser();
    QVERIFY(map.setDevice(5, first.devicePath()));
    QVERIFY(map.saveUser());
    QtSerialPort port;
    port.setCommName(QStringLiteral("COM5"));
    QCOMPARE(port.StartComm(), 1);
    port.StopComm();

    QVERIFY(map.setDevice(5, second.devicePath()));
    QVERIFY(map.saveUser());
    QSignalSpy received(&second, &SimulatorPty::bytesReceived);
    // The reopened port reloads the stored map, so COM5 now means the second device.
    QCOMPARE(port.StartComm(), 1);
    QCOMPARE(port.portMap().device(5), second.devicePath());
    QVERIFY(port.WriteCommData("*!"));
    // The write reaching the second simulator shows the new device was opened.
    QVERIFY(received.wait(5000));
    QCOMPARE(received.first().first().toByteArray(), QByteArray("*!"));
#endif
}

void TestSerialPort::failedOpeningsTellTheirReason() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
    QtSerialPort port;
    port.setCommName(missing);
    QCOMPARE(port.StartComm(), -1);
    // lastOpenError keeps the kind and the resolved device path of the last failed StartComm.
    QCOMPARE(int(port.lastOpenError().kind), int(protocol::SerialFailure::NoSuchDevice));
    QCOMPARE(port.lastOpenError().devicePath, missing);

    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    port.setCommName(plain.fileName());
    QCOMPARE(port.StartComm(), -2);
    QCOMPARE(int(port.lastOpenError().kind), int(protocol::SerialFailure::NotSerial));

#ifndef Q_OS_WIN
    // Held by another port, also when named through a link to it (as /dev/serial/by-id names
    // are): in use, not a permission the user lacks.
    SimulatorPty sim;
    QVERIFY(sim.start());
    QtSerialPort holder;
    holder.setCommName(sim.devicePath());
    QCOMPARE(holder.StartComm(), 1);
    const QString link = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0"));
    // A symbolic link to the held device must be reported as busy too.
    QVERIFY(QFile::link(sim.devicePath(), link));
    for (const QString &name : {sim.devicePath(), link}) {
        port.setCommName(name);
        QCOMPARE(port.StartComm(), -1);
        QCOMPARE(int(port.lastOpenError().kind), int(protocol::SerialFailure::Busy));
        // A busy failure also carries the system's error text.
        QVERIFY(!port.lastOpenError().systemText.isEmpty());
    }
    holder.StopComm();
    port.setCommName(link);
    QCOMPARE(port.StartComm(), 1);
    // A successful opening resets the error kind to None.
    QCOMPARE(int(port.lastOpenError().kind), int(protocol::SerialFailure::None));
#endif
}

// Builds the application object and runs every private slot of TestSerialPort as a test.
QTEST_MAIN(TestSerialPort)

#include "tst_serialport.moc"

// Preset switch texts (typed, or read from preset files) and the commands the executor sends for
// them: the commands, read back, carry exactly the output/input pairs of the text's numbers in
// order, in batches of the sizes the switcher takes; the executor hands them to the line as
// composed.
#include "fuzzinput.h"
#include "presets/switchbypreset.h"
#include "protocol/dispatcher.h"
#include "protocol/trafficlog.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/recordingcommandsink.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QCoreApplication>

using presets::PresetCommand;

namespace {

// The numbers of a switch text, read independently of the composer: runs of ASCII digits,
// those above 2147483647 skipped, at most kMaxSwitchNumbers.
QList<qint32> numbersOf(const QString &text) {
    QList<qint32> numbers;
    qsizetype i = 0;
    while (i < text.size() && numbers.size() < presets::kMaxSwitchNumbers) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            ++i;
            continue;
        }
        qint64 value = 0;
        bool fits = true;
        for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
             ++i) {
            value = value * 10 + (text.at(i).unicode() - '0');
            if (value > INT32_MAX) {
                fits = false;
                value = 0;
            }
        }
        if (fits)
            numbers.append(qint32(value));
    }
    return numbers;
}

// Reads "I<in>O<out><type>" repeated; false when the text is not that.
bool readTextPairs(QStringView body, QStringView type, QList<qint32> *pairs, int *count) {
    qsizetype i = 0;
    auto number = [&](qint32 *v) {
        const qsizetype start = i;
        while (i < body.size() && body.at(i).isDigit() && body.at(i).unicode() < 128)
            ++i;
        bool ok = false;
        *v = body.mid(start, i - start).toInt(&ok);
        return ok && i > start;
    };
    while (i < body.size()) {
        qint32 in = 0, out = 0;
        if (body.at(i++) != QLatin1Char('I') || !number(&in) || i >= body.size() ||
            body.at(i++) != QLatin1Char('O') || !number(&out))
            return false;
        if (!body.mid(i).startsWith(type))
            return false;
        i += type.size();
        *pairs << out << in;
        ++*count;
    }
    return true;
}

struct Line {
    settings::SystemData data;
    protocol::TrafficLog log;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    protocol::Dispatcher dispatcher{data, log, comm, tcp};
    Line() {
        data.UseRS232 = true;
        dispatcher.OpenComm(0, 9600);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const QString deviceId = in.text();
    const QString switchText = in.restText();

    const QString address = presets::PresetAddressChar(deviceId);
    FUZZ_CHECK(address.size() <= 1);
    const QList<PresetCommand> commands = presets::ComposePresetCommands(switchText, address);

    const QString trimmed = util::TrimText(switchText);
    QString type;
    if (!trimmed.isEmpty() && QStringLiteral("<[{").contains(trimmed.back()))
        type = trimmed.back();
    QList<qint32> expected = numbersOf(trimmed);
    if (expected.size() % 2)
        expected.removeLast();

    QList<qint32> pairs;
    for (const PresetCommand &c : commands) {
        FUZZ_CHECK(c.text.startsWith(address));
        int count = 0;
        if (c.hexFlag) {
            const QString tail = type + QLatin1Char('#');
            FUZZ_CHECK(c.text.endsWith(tail));
            const QString body =
                c.text.mid(address.size(), c.text.size() - address.size() - tail.size());
            FUZZ_CHECK(body.size() % 2 == 0);
            for (QChar ch : body) {
                FUZZ_CHECK(ch.unicode() <= 32);
                pairs << qint32(ch.unicode());
            }
            count = int(body.size() / 2);
            FUZZ_CHECK(count >= 1 && count <= 13);
        } else {
            FUZZ_CHECK(c.text.endsWith(QLatin1Char('!')));
            const QStringView body =
                QStringView(c.text).mid(address.size(), c.text.size() - address.size() - 1);
            FUZZ_CHECK(readTextPairs(body, type, &pairs, &count));
            FUZZ_CHECK(count >= 1);
        }
    }
    // Compared as text: QList<int>::operator== of two empty lists passes a null pointer to memcmp
    // in Qt 6.4's headers, which UBSan reports.
    auto text = [](const QList<qint32> &numbers) {
        QStringList parts;
        for (qint32 n : numbers)
            parts << QString::number(n);
        return parts.join(QLatin1Char(' '));
    };
    FUZZ_EQUAL(text(pairs), text(expected));

    // The executor sends exactly these commands, and the line gets their bytes.
    RecordingCommandSink sink;
    presets::SwitchByPreset(switchText, deviceId, sink);
    FUZZ_EQUAL(sink.sent.size(), commands.size());
    Line line;
    QByteArray bytes;
    for (qsizetype k = 0; k < commands.size(); ++k) {
        FUZZ_EQUAL(sink.sent.at(k).text, commands.at(k).text);
        FUZZ_EQUAL(sink.sent.at(k).hexFlag, commands.at(k).hexFlag);
        QString wire = commands.at(k).text;
        if (!commands.at(k).hexFlag)
            util::DecodeCharEscapes(wire);
        bytes += util::ToWireBytes(wire);
    }
    presets::SwitchByPreset(switchText, deviceId, line.dispatcher);
    FUZZ_EQUAL(line.comm.written(), bytes);
    return 0;
}

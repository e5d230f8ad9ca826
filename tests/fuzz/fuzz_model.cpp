// Model designations (typed, stored, or answered by the switcher): any text either gives port
// counts the window can use or is refused as an invalid number, leaving the counts in force;
// a designation written as <letters><in><separator><out><letters> gives exactly those counts.
#include "fuzzinput.h"
#include "protocol/matrixmodel.h"
#include "util/error.h"

namespace {

bool usable(qint32 count) {
    return count == 1 || (count >= 2 && count <= 128);
}

QString withoutDigits(QString text) {
    for (QChar &c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QLatin1Char('-');
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    if (in.flag()) {
        const QString prefix = withoutDigits(in.text());
        const int inPorts = int(in.range(2, 128));
        const int outPorts = int(in.range(2, 128));
        QString separator = withoutDigits(in.text());
        if (separator.isEmpty())
            separator = QStringLiteral("x");
        const QString suffix = withoutDigits(in.restText());
        const QString text =
            prefix + QString::number(inPorts) + separator + QString::number(outPorts) + suffix;
        if (!text.endsWith(QLatin1String("F2"))) { // "F2" at the end is a model suffix
            const protocol::PortCounts counts = protocol::ParseMtrxKind(text);
            FUZZ_EQUAL(counts.inPorts, inPorts);
            FUZZ_EQUAL(counts.outPorts, outPorts);
        }
        return 0;
    }

    const QString text = in.restText();
    protocol::MatrixModel model;
    model.restorePortCounts(7, 9);
    try {
        model.ApplyMtrxKind(text);
        FUZZ_CHECK(usable(model.inPorts()) && usable(model.outPorts()));
    } catch (const util::Error &e) {
        FUZZ_CHECK(e.message().endsWith(QLatin1String("' is not a valid integer value")));
        FUZZ_EQUAL(model.inPorts(), 7);
        FUZZ_EQUAL(model.outPorts(), 9);
    }
    FUZZ_EQUAL(model.mtrxKind(), text);

    const QString id = protocol::IdChar(text);
    FUZZ_CHECK(id.size() <= 1);
    if (!id.isEmpty())
        FUZZ_CHECK(id.at(0).unicode() > 32);
    return 0;
}

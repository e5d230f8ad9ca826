/*
 * Builds the objects that matrixctl prints for --json from a matrix model, the stored settings
 * record, the COM port map and the rows of a preset file. JsonText turns each object into one
 * compact line of text followed by a line break.
 */
#include "json.h"

#include "presets/presetfile.h"
#include "presets/timing.h"
#include "protocol/comportmap.h"
#include "protocol/matrixmodel.h"
#include "settings/systemdata.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cli {

// The address, model name and port counts come straight from the model; the routing part is added
// only when withRouting is set.
QJsonObject ModelJson(const protocol::MatrixModel &model, bool withRouting) {
    QJsonObject o{{QStringLiteral("address"), model.deviceId()},
                  {QStringLiteral("model"), model.mtrxKind()},
                  {QStringLiteral("inputs"), model.inPorts()},
                  {QStringLiteral("outputs"), model.outPorts()}};
    // The model's routes hold the video plane first and the audio plane after it. For example,
    // with 4 outputs, video reads route(1..4) and audio reads route(5..8).
    if (withRouting) {
        // RouteState: the video plane at positions 1..outputs, the audio plane after it.
        QJsonArray video, audio;
        const int outputs = model.outPorts();
        for (int out = 1; out <= outputs; ++out) {
            video.append(model.route(out));
            audio.append(model.route(outputs + out));
        }
        o.insert(QStringLiteral("routing"),
                 QJsonObject{{QStringLiteral("video"), video}, {QStringLiteral("audio"), audio}});
    }
    return o;
}

// The keys are the record's field names. DeviceID becomes a one-character string, and ActivePage
// and Language are stored as numbers.
QJsonObject SettingsJson(const settings::SystemData &d) {
    return QJsonObject{
        {QStringLiteral("InPorts"), d.InPorts},
        {QStringLiteral("OutPorts"), d.OutPorts},
        {QStringLiteral("WinLeft"), d.WinLeft},
        {QStringLiteral("WinTop"), d.WinTop},
        {QStringLiteral("UseRS232"), d.UseRS232},
        {QStringLiteral("UseAsServer"), d.UseAsServer},
        {QStringLiteral("ServerName"), d.ServerName},
        {QStringLiteral("ComPortIndex"), d.ComPortIndex},
        {QStringLiteral("BaudRateIndex"), d.BaudRateIndex},
        {QStringLiteral("DeviceID"), QString(QChar(d.DeviceID))},
        {QStringLiteral("SwitchOutput"), d.SwitchOutput},
        {QStringLiteral("SwitchInput"), d.SwitchInput},
        {QStringLiteral("MtrxKind"), d.MtrxKind},
        {QStringLiteral("OtherCmd"), d.OtherCmd},
        {QStringLiteral("ActivePage"), int(d.ActivePage)},
        {QStringLiteral("Language"), int(d.Language)},
        {QStringLiteral("WinWidth"), d.WinWidth},
        {QStringLiteral("WinHeight"), d.WinHeight},
        {QStringLiteral("CmdKindIndex"), d.CmdKindIndex},
    };
}

// Lists COM1 up to ComPortMap::kPorts with each one's mapped device path, next to the serial
// devices the caller passes in, which may be none.
QJsonObject PortsJson(const protocol::ComPortMap &map, const QList<QSerialPortInfo> &devices) {
    QJsonObject ports;
    for (int n = 1; n <= protocol::ComPortMap::kPorts; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        ports.insert(name, map.devicePath(name));
    }
    QJsonArray present;
    for (const QSerialPortInfo &info : devices)
        present.append(QJsonObject{{QStringLiteral("path"), info.systemLocation()},
                                   {QStringLiteral("description"), info.description()}});
    return QJsonObject{{QStringLiteral("map"), ports}, {QStringLiteral("devices"), present}};
}

// Each row's number is its 1-based position in rows, which is the number a ROW argument uses.
QJsonObject PresetsJson(const QString &fileName, const QList<presets::PresetRow> &rows) {
    QJsonArray list;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const presets::PresetRow &row = rows.at(i);
        const presets::TimingValues timing = presets::ParseTiming(row.Timing);
        QJsonValue time = QJsonValue::Null;
        // A time of day is given only when the timing text sets its time flag and both the hour
        // and the minute; hour 7 and minute 5 give "07:05". Otherwise it is null.
        if (timing.timeFlag && timing.hour && timing.minute)
            time = QStringLiteral("%1:%2")
                       .arg(*timing.hour, 2, 10, QLatin1Char('0'))
                       .arg(*timing.minute, 2, 10, QLatin1Char('0'));
        // Null when the timing text gives no sequence step.
        const std::optional<int> seconds = presets::SequenceSeconds(row.Timing);
        list.append(QJsonObject{{QStringLiteral("row"), int(i + 1)},
                                {QStringLiteral("name"), row.Name},
                                {QStringLiteral("switch"), row.Switch},
                                {QStringLiteral("timing"), row.Timing},
                                {QStringLiteral("time"), time},
                                {QStringLiteral("seconds"),
                                 seconds ? QJsonValue(*seconds) : QJsonValue(QJsonValue::Null)}});
    }
    return QJsonObject{{QStringLiteral("file"), fileName}, {QStringLiteral("presets"), list}};
}

// Compact output keeps each document on one line.
QString JsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
           QLatin1Char('\n');
}

} // namespace cli

#pragma once

#include <QJsonObject>
#include <QList>
#include <QSerialPortInfo>
#include <QString>

namespace protocol {
class ComPortMap;
class MatrixModel;
} // namespace protocol
namespace presets {
struct PresetRow;
}
namespace settings {
struct SystemData;
}

// The --json documents of matrixctl: one object per command, for control systems that read the
// answers instead of the prose.
namespace cli {

/// model: {"address", "model", "inputs", "outputs"}; status adds "routing": {"video": [...],
/// "audio": [...]}, the input of each output (1 to outputs) on each plane.
QJsonObject ModelJson(const protocol::MatrixModel &model, bool withRouting);

/// settings: the record's fields by name, with numbers, true/false and texts as such.
QJsonObject SettingsJson(const settings::SystemData &data);

/// ports: {"map": {"COM1": path, ...}, "devices": [{"path", "description"}, ...]}.
QJsonObject PortsJson(const protocol::ComPortMap &map, const QList<QSerialPortInfo> &devices);

/// preset list: {"file", "presets": [{"row", "name", "switch", "timing", "time", "seconds"}]};
/// "time" is the time of day "HH:MM" and "seconds" the sequence step, each null when the timing
/// text has none.
QJsonObject PresetsJson(const QString &fileName, const QList<presets::PresetRow> &rows);

/// The document as one line of compact JSON and a line break.
QString JsonText(const QJsonObject &object);

} // namespace cli

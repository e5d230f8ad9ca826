/*
 * Builds the Setup page only when it is needed. Until ensureControls runs (on the first show, or
 * at once with Controls::Now), the setters keep their values in m_pending or in flags, and the
 * getters read them back from there. ensureControls then creates the widgets and replays those
 * values with the page's own signals blocked. Once the page is built, most setters write to the
 * widgets under signal blockers, so values set by code are not announced, while user edits are
 * forwarded as the page's signals. showDevices derives the COM tooltips, the mapping label and the
 * device list from what setSerialDevices and setComPortDevices supplied. m_pending also keeps the
 * last MQTT settings and friendly name shown, and edits are compared against them.
 */
#include "setuppage.h"

#include "radiogroup.h"
#include "readbacksetting.h"
#include "router/routerserver.h"
#include "serialtexts.h"
#include "settings/langtext.h"
#include "uitexts.h"
#include "web/accesscode.h"
#include "widgetfactory.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>

namespace ui {

namespace {

// Used by the labels that stand to the left of their fields.
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// A named frame drawn sunken, at a fixed position inside its parent.
QFrame *makeSunken(QWidget *parent, const char *name, QRect rect) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    frame->setGeometry(rect);
    return frame;
}

void makeBold(QWidget *widget) {
    QFont font; // only the weight is set, the face follows the page
    font.setBold(true);
    widget->setFont(font);
}

// NoInsert keeps typed text out of the item list. The index of -1 and the empty edit text make the
// combo start blank instead of on its first item.
QComboBox *makeEditableCombo(QWidget *parent, const char *name, QRect rect,
                             const QStringList &items) {
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setGeometry(rect);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    return combo;
}

// One line of the device list: the by-id name (with the node it leads to) or the node, what the
// system says of it, and the COM ports that lead to it.
QString deviceItemText(const protocol::SerialDevice &device, const QStringList &coms) {
    // Example: coms {COM1, COM3}, by-id path ".../usb-X", node "/dev/ttyUSB0", description "USB
    // Serial", manufacturer "Maker" gives "[COM1,COM3] usb-X (ttyUSB0) – USB Serial, Maker".
    QString text;
    if (!coms.isEmpty())
        text = QLatin1Char('[') + coms.join(QLatin1Char(',')) + QLatin1String("] ");
    if (device.byIdPath.isEmpty()) {
        text += device.systemLocation;
    } else {
        text += device.byIdPath.section(QLatin1Char('/'), -1) + QLatin1String(" (") +
                device.systemLocation.section(QLatin1Char('/'), -1) + QLatin1Char(')');
    }
    QStringList about;
    if (!device.description.isEmpty())
        about << device.description;
    // The manufacturer is left out when the description already contains it, ignoring case, so the
    // same name is not shown twice.
    if (!device.manufacturer.isEmpty() &&
        !device.description.contains(device.manufacturer, Qt::CaseInsensitive))
        about << device.manufacturer;
    if (!about.isEmpty())
        text += QStringLiteral(" \u2013 ") + about.join(QLatin1String(", "));
    return text;
}

QString deviceToolTip(const protocol::SerialDevice &device) {
    // The system location is always the first line, even when empty; the other fields are added
    // only when non-empty.
    QStringList lines{device.systemLocation};
    for (const QString &line : {device.byIdPath, device.description, device.manufacturer})
        if (!line.isEmpty())
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The fixed size fits the fixed geometries given in createControls. Without Controls::Now, no
// child widget exists until the page is first shown.
SetupPage::SetupPage(QWidget *parent, Controls controls) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_Param"));
    resize(690, 420);
    if (controls == Controls::Now)
        ensureControls();
}

void SetupPage::showEvent(QShowEvent *event) {
    // The controls are built before the base show, so they appear together with the page. The
    // signal comes after, so a listener that refreshes the page finds the controls in place.
    ensureControls();
    QWidget::showEvent(event);
    emit shownChanged(true);
}

void SetupPage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // The signal comes after the base hide; SerialChooser uses it to stop polling.
    emit shownChanged(false);
}

void SetupPage::setSerialDevices(const QList<protocol::SerialDevice> &devices) {
    // Equal lists return early, so a poll that finds nothing new does not rebuild the combo and
    // disturb an open popup.
    if (devices == m_devices)
        return;
    m_devices = devices;
    if (m_built)
        showDevices();
}

void SetupPage::setComPortDevices(const QStringList &paths) {
    if (paths == m_comDevices)
        return;
    m_comDevices = paths;
    if (m_built)
        showDevices();
}

// Rebuilds everything that depends on the device list, the COM mapping, the selected port or the
// language. It runs when the controls are built, when either list changes, when the selected port
// changes and on every retranslate.
void SetupPage::showDevices() {
    // The same row that retranslate gives the COM option set as its status tip. Here it is
    // appended to each port's mapping.
    const QString comHint = settings::LangText(m_language, 140);
    for (int i = 0; i < RadioGroup_ComPort->count(); ++i) {
        // value() gives an empty path for a port beyond the list, for example before the first
        // refresh, so that port gets no tooltip.
        const QString path = m_comDevices.value(i);
        QRadioButton *button = RadioGroup_ComPort->button(i);
        const QString mapping = path.isEmpty() ? QString()
                                               : SerialTextOf(m_language, SerialText::ComMapping)
                                                     .arg(RadioGroup_ComPort->itemText(i), path);
        button->setToolTip(mapping);
        // The hint is only appended once a language has been applied. Before that the status tip
        // is just the mapping, or empty.
        button->setStatusTip(mapping.isEmpty() || !m_translated
                                 ? mapping
                                 : mapping + QStringLiteral("  \u2013  ") + comHint);
    }
    // -1 when no port is selected, which makes both `mapped` and the label text empty.
    const int com = RadioGroup_ComPort->itemIndex();
    const QString mapped = m_comDevices.value(com);
    const QString mapping = com < 0 || mapped.isEmpty()
                                ? QString()
                                : SerialTextOf(m_language, SerialText::ComMapping)
                                      .arg(RadioGroup_ComPort->itemText(com), mapped);
    Label_ComDevice->setToolTip(mapping);
    // The label has a fixed width, so long paths are cut in the middle with an ellipsis. The full
    // text stays in the tooltip.
    Label_ComDevice->setText(Label_ComDevice->fontMetrics().elidedText(mapping, Qt::ElideMiddle,
                                                                       Label_ComDevice->width()));

    // The combo is cleared and refilled on every call. The blocker keeps those programmatic
    // changes from emitting the combo's signals.
    const QSignalBlocker quiet(ComboBox_Device);
    ComboBox_Device->clear();
    int current = -1;
    for (const protocol::SerialDevice &device : std::as_const(m_devices)) {
        QStringList coms;
        // A device may be the target of several ports; every port that names it is listed in its
        // line.
        for (int i = 0; i < m_comDevices.size(); ++i)
            if (device.isNamedBy(m_comDevices.at(i)))
                coms << RadioGroup_ComPort->itemText(i);
        // Only the first device that the selected port's path names becomes current.
        if (current < 0 && com >= 0 && device.isNamedBy(mapped))
            current = ComboBox_Device->count();
        // The item data is the path that deviceChosen will carry. Placeholder lines added below
        // have no data, so activating them emits nothing.
        ComboBox_Device->addItem(deviceItemText(device, coms), device.mapPath());
        ComboBox_Device->setItemData(ComboBox_Device->count() - 1, deviceToolTip(device),
                                     Qt::ToolTipRole);
    }
    if (current < 0) {
        // Nothing listed is the selected port's device: the first line says what is the case. A
        // device the system does not list as a serial port (a pseudo-terminal, a link made by
        // hand) is named as it is.
        const QString text = com < 0 || mapped.isEmpty()
                                 ? SerialTextOf(m_language, SerialText::ChooseDevice)
                             : QFileInfo::exists(mapped)
                                 ? mapped
                                 : SerialTextOf(m_language, SerialText::DeviceAbsent).arg(mapped);
        // The placeholder goes first and becomes current, so the combo never shows an unrelated
        // device as if it were mapped.
        ComboBox_Device->insertItem(0, text);
        current = 0;
    }
    // Example: no devices and no port selected gives the items ChooseDevice and a disabled
    // NoDevices, with index 0 current.
    if (m_devices.isEmpty()) {
        ComboBox_Device->addItem(SerialTextOf(m_language, SerialText::NoDevices));
        // The disabled state is only applied when the combo uses a QStandardItemModel, which is
        // the QComboBox default.
        if (auto *model = qobject_cast<QStandardItemModel *>(ComboBox_Device->model()))
            model->item(ComboBox_Device->count() - 1)->setEnabled(false);
    }
    ComboBox_Device->setCurrentIndex(current);
}

// Runs at most once. Every setter and getter checks m_built to choose between the widgets and
// m_pending.
void SetupPage::ensureControls() {
    if (m_built)
        return;
    // Set before the values are replayed, so the setters called below take their built branch and
    // write to the widgets instead of back into m_pending.
    m_built = true;
    createControls();
    {
        // What the page was given meanwhile goes in as it would have then: quietly.
        const QSignalBlocker quiet(this);
        // m_pending is emptied so no replayed value lingers there. setMqtt and setFriendlyName
        // below put back the fields that are still needed for comparing edits.
        const Pending p = std::exchange(m_pending, Pending{});
        // The baud rate and COM port are always replayed; -1 clears the selection.
        RadioGroup_BaudRate->setItemIndex(p.baudRate);
        if (!p.serial)
            RadioButton_LAN->setChecked(true);
        RadioGroup_ComPort->setItemIndex(p.comPort);
        if (p.mtrxKind)
            ComboBox_MtrxKind->setEditText(*p.mtrxKind);
        if (p.serverName)
            Edit_ServerName->setText(*p.serverName);
        if (p.useAsServer)
            CheckBox_UseAsServer->setChecked(*p.useAsServer);
        if (p.serialControls)
            EnableSerialControls(*p.serialControls);
        if (p.deviceId)
            ComboBox_ID->setEditText(*p.deviceId);
        if (p.webRemote)
            CheckBox_WebRemote->setChecked(*p.webRemote);
        if (p.webPort)
            SpinEdit_WebPort->setValue(*p.webPort);
        if (p.webReadOnly)
            setWebReadOnly(*p.webReadOnly);
        if (p.routerServer)
            setRouterServer(p.routerServer->first, p.routerServer->second);
        if (p.allowList)
            setAllowList(*p.allowList);
        if (p.readBackSeconds)
            setReadBackSeconds(*p.readBackSeconds);
        setMqtt(p.mqtt);
        Label_MqttState->setText(p.mqttState);
        setFriendlyName(p.friendlyName, p.defaultFriendlyName);
        showDevices();
        // retranslate itself reapplies both placeholders. Without a language, only the
        // placeholders whose flag is set are applied here.
        if (m_translated)
            retranslate(m_language);
        else if (m_webCodeStored)
            setWebCodeStored(true);
        if (!m_translated && m_mqttPasswordStored)
            setMqttPasswordStored(true);
    }
    // Tab lands on the checked option of every option set, not on its first button.
    LandTabOnCheckedOption(this);
    // Built while the page is being shown: the new controls appear with it.
    if (isVisible()) {
        GroupBox_ControlMode->show();
        GroupBox_SetupMatrx->show();
        Label_PortNames->show();
        GroupBox_Mqtt->show();
    }
}

int SetupPage::baudRateIndex() const {
    // Before the controls exist, the value last given to setBaudRateIndex is returned.
    return m_built ? RadioGroup_BaudRate->itemIndex() : m_pending.baudRate;
}

// Built: the blocker keeps baudRateChanged silent. Unbuilt: the index is stored, kept only when it
// is in 0..2 as the option set would, and nothing is emitted.
void SetupPage::setBaudRateIndex(int index) {
    if (m_built) {
        const QSignalBlocker blocker(RadioGroup_BaudRate);
        RadioGroup_BaudRate->setItemIndex(index);
    } else {
        // As the option set: an index out of range clears the selection.
        m_pending.baudRate = index >= 0 && index < 3 ? index : -1;
    }
}

int SetupPage::comPortIndex() const {
    return m_built ? RadioGroup_ComPort->itemIndex() : m_pending.comPort;
}

// Unlike the other setters, the built branch has no blocker, so whatever the option set emits
// reaches showDevices and comPortChanged.
void SetupPage::setComPortIndex(int index) {
    if (m_built) {
        RadioGroup_ComPort->setItemIndex(index);
        return;
    }
    // Unbuilt, the option set's behaviour is copied: an index outside 0..kComPorts-1 becomes -1,
    // and comPortChanged is emitted only when the stored value actually changes. Example: 9 with
    // no port stored gives -1, which is unchanged, so nothing is emitted.
    const int wanted = index >= 0 && index < kComPorts ? index : -1;
    if (wanted == m_pending.comPort)
        return;
    m_pending.comPort = wanted;
    emit comPortChanged(wanted);
}

// Built: checking the LAN button emits networkModeChosen through its toggled handler. Unbuilt: the
// pending mode is switched and the signal is emitted only on an actual change from serial.
void SetupPage::chooseNetworkMode() {
    if (m_built) {
        RadioButton_LAN->setChecked(true);
        return;
    }
    if (!m_pending.serial)
        return;
    m_pending.serial = false;
    emit networkModeChosen();
}

QString SetupPage::serverName() const {
    return m_built ? Edit_ServerName->text() : m_pending.serverName.value_or(QString());
}

void SetupPage::setServerName(const QString &text) {
    if (!m_built) {
        m_pending.serverName = text;
        return;
    }
    const QSignalBlocker blocker(Edit_ServerName);
    Edit_ServerName->setText(text);
}

bool SetupPage::useAsServer() const {
    return m_built ? CheckBox_UseAsServer->isChecked() : m_pending.useAsServer.value_or(false);
}

void SetupPage::setUseAsServer(bool on) {
    if (!m_built) {
        m_pending.useAsServer = on;
        return;
    }
    const QSignalBlocker blocker(CheckBox_UseAsServer);
    CheckBox_UseAsServer->setChecked(on);
}

QString SetupPage::deviceIdText() const {
    return m_built ? ComboBox_ID->currentText() : m_pending.deviceId.value_or(QString());
}

// `announce` decides whether listeners hear the new text: a null blocker blocks nothing.
void SetupPage::setDeviceIdText(const QString &text, bool announce) {
    if (m_built) {
        const QSignalBlocker blocker(announce ? nullptr : ComboBox_ID);
        ComboBox_ID->setEditText(text);
        return;
    }
    // Compared with the pending text, or with an empty string when none is stored, so setting ""
    // on a fresh page announces nothing.
    const bool changed = deviceIdText() != text;
    m_pending.deviceId = text;
    if (announce && changed)
        emit deviceIdChanged(text);
}

QString SetupPage::mtrxKindText() const {
    return m_built ? ComboBox_MtrxKind->currentText() : m_pending.mtrxKind.value_or(QString());
}

void SetupPage::setMtrxKindText(const QString &text) {
    if (!m_built) {
        m_pending.mtrxKind = text;
        return;
    }
    const QSignalBlocker blocker(ComboBox_MtrxKind);
    ComboBox_MtrxKind->setEditText(text);
}

void SetupPage::setWebRemote(bool on) {
    if (!m_built) {
        m_pending.webRemote = on;
        return;
    }
    const QSignalBlocker blocker(CheckBox_WebRemote);
    CheckBox_WebRemote->setChecked(on);
}

void SetupPage::setWebPort(int port) {
    if (!m_built) {
        m_pending.webPort = port;
        return;
    }
    const QSignalBlocker blocker(SpinEdit_WebPort);
    SpinEdit_WebPort->setValue(port);
}

void SetupPage::createControls() {
    // All geometry is fixed in pixels, relative to each widget's parent.
    GroupBox_ControlMode = MakeGroup(this, "GroupBox_ControlMode", {16, 8, 337, 393});
    RadioButton_RS232 = MakeRadio(GroupBox_ControlMode, "RadioButton_RS232", {8, 22, 217, 25});
    makeBold(RadioButton_RS232);
    Panel_RS232 = makeSunken(GroupBox_ControlMode, "Panel_RS232", {12, 48, 317, 233});
    RadioGroup_ComPort = new RadioGroup(
        {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}, 4, Panel_RS232);
    // Ties kComPorts, which the unbuilt setComPortIndex relies on, to the eight names above.
    static_assert(kComPorts == 8);
    RadioGroup_ComPort->setObjectName(QStringLiteral("RadioGroup_ComPort"));
    RadioGroup_ComPort->setGeometry(10, 4, 296, 66);
    Label_Device = MakeLabel(Panel_RS232, "Label_Device", {10, 74, 60, 24}, kRight);
    ComboBox_Device = new QComboBox(Panel_RS232);
    ComboBox_Device->setObjectName(QStringLiteral("ComboBox_Device"));
    ComboBox_Device->setGeometry(74, 74, 232, 24);
    // The popup is as wide as the longest device name needs.
    ComboBox_Device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Only the popup list is widened; the closed combo keeps its 232-pixel width.
    ComboBox_Device->view()->setMinimumWidth(460);
    Label_ComDevice = MakeLabel(Panel_RS232, "Label_ComDevice", {12, 100, 294, 18});
    RadioGroup_BaudRate = new RadioGroup({"4800", "9600", "19200"}, 3, Panel_RS232);
    RadioGroup_BaudRate->setObjectName(QStringLiteral("RadioGroup_BaudRate"));
    RadioGroup_BaudRate->setGeometry(10, 120, 296, 46);
    GroupBox_Server = MakeGroup(Panel_RS232, "GroupBox_Server", {10, 172, 296, 49});
    CheckBox_UseAsServer = MakeCheck(GroupBox_Server, "CheckBox_UseAsServer", {8, 20, 280, 22});

    RadioButton_LAN = MakeRadio(GroupBox_ControlMode, "RadioButton_LAN", {8, 297, 209, 24});
    makeBold(RadioButton_LAN);
    GroupBox_ServerAddr =
        MakeGroup(GroupBox_ControlMode, "GroupBox_ServerAddr", {12, 325, 317, 57});
    Label_ServerAddr = MakeLabel(GroupBox_ServerAddr, "Label_ServerAddr", {10, 24, 151, 22});
    Edit_ServerName = MakeEdit(GroupBox_ServerAddr, "Edit_ServerName", {168, 21, 137, 28});
    // The serial mode is the selected one when the window is created.
    RadioButton_RS232->setChecked(true);

    GroupBox_SetupMatrx = MakeGroup(this, "GroupBox_SetupMatrx", {368, 8, 297, 393});
    makeSunken(GroupBox_SetupMatrx, "Bevel_ID", {16, 48, 265, 105});
    makeSunken(GroupBox_SetupMatrx, "Bevel_MtrxKind", {16, 200, 265, 108});
    Label_ID = MakeLabel(GroupBox_SetupMatrx, "Label_ID", {32, 64, 113, 24}, kRight);
    // "*" and the letters are offered as choices, but because the combo is editable any text can
    // be entered.
    ComboBox_ID = makeEditableCombo(GroupBox_SetupMatrx, "ComboBox_ID", {152, 61, 57, 28},
                                    {"*", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
    Button_GetID = MakeButton(GroupBox_SetupMatrx, "Button_GetID", {56, 104, 89, 33});
    Button_SetID = MakeButton(GroupBox_SetupMatrx, "Button_SetID", {160, 104, 81, 33});
    Label_MtrxKind = MakeLabel(GroupBox_SetupMatrx, "Label_MtrxKind", {20, 208, 85, 24}, kRight);
    ComboBox_MtrxKind = makeEditableCombo(
        GroupBox_SetupMatrx, "ComboBox_MtrxKind", {112, 205, 153, 28},
        {"VGA-4x2", "VGA-8x2", "VGA-8x4", QStringLiteral("VGA16×8"), QStringLiteral("RGB16×16"),
         "RGB32x32", "AV-4x2", "AV-8x4", "AV-8x8", "AV-16x16", "AV-24x24", "AV-32x32"});
    Button_GetMtrxKind = MakeButton(GroupBox_SetupMatrx, "Button_GetMtrxKind", {112, 238, 89, 30});
    Label_ReadBack = MakeLabel(GroupBox_SetupMatrx, "Label_ReadBack", {20, 275, 150, 26}, kRight);
    SpinEdit_ReadBack = new QSpinBox(GroupBox_SetupMatrx);
    SpinEdit_ReadBack->setObjectName(QStringLiteral("SpinEdit_ReadBack"));
    SpinEdit_ReadBack->setGeometry(176, 275, 89, 26);
    // Matches the clamp in ReadBackSetting, so any shown value is also a storable one.
    SpinEdit_ReadBack->setRange(0, ReadBackSetting::kMaxSeconds);
    SpinEdit_ReadBack->setSuffix(QStringLiteral(" s"));
    CheckBox_RouterServer =
        MakeCheck(GroupBox_SetupMatrx, "CheckBox_RouterServer", {16, 164, 170, 24});
    SpinEdit_RouterPort = new QSpinBox(GroupBox_SetupMatrx);
    SpinEdit_RouterPort->setObjectName(QStringLiteral("SpinEdit_RouterPort"));
    SpinEdit_RouterPort->setGeometry(190, 163, 75, 26);
    SpinEdit_RouterPort->setRange(1, 65535);
    // Starts at the server's default port until setRouterServer gives another.
    SpinEdit_RouterPort->setValue(router::RouterServer::kDefaultPort);

    Label_AllowList = MakeLabel(GroupBox_SetupMatrx, "Label_AllowList", {8, 20, 112, 26}, kRight);
    Edit_AllowList = MakeEdit(GroupBox_SetupMatrx, "Edit_AllowList", {124, 21, 157, 24});
    Edit_AllowList->setPlaceholderText(QStringLiteral("192.168.1.0/24, 10.0.0.7"));
    GroupBox_WebRemote = MakeGroup(GroupBox_SetupMatrx, "GroupBox_WebRemote", {8, 314, 281, 76});
    CheckBox_WebRemote = MakeCheck(GroupBox_WebRemote, "CheckBox_WebRemote", {8, 22, 64, 24});
    SpinEdit_WebPort = new QSpinBox(GroupBox_WebRemote);
    SpinEdit_WebPort->setObjectName(QStringLiteral("SpinEdit_WebPort"));
    SpinEdit_WebPort->setGeometry(72, 20, 70, 28);
    SpinEdit_WebPort->setRange(1, 65535);
    SpinEdit_WebPort->setValue(8080);
    SpinEdit_WebPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    Edit_WebCode = MakeEdit(GroupBox_WebRemote, "Edit_WebCode", {148, 20, 125, 28});
    Edit_WebCode->setEchoMode(QLineEdit::Password);
    CheckBox_WebReadOnly = MakeCheck(GroupBox_WebRemote, "CheckBox_WebReadOnly", {8, 48, 265, 24});
    // Below both groups, across the page.
    Label_PortNames = MakeLabel(this, "Label_PortNames", {16, 402, 658, 18});
    // The building's MQTT broker, across the page below them.
    GroupBox_Mqtt = MakeGroup(this, "GroupBox_Mqtt", {16, 424, 649, 78});
    CheckBox_Mqtt = MakeCheck(GroupBox_Mqtt, "CheckBox_Mqtt", {8, 22, 64, 24});
    Edit_MqttUrl = MakeEdit(GroupBox_Mqtt, "Edit_MqttUrl", {72, 20, 198, 26});
    Edit_MqttUrl->setPlaceholderText(QStringLiteral("mqtt://broker.example"));
    Edit_MqttUser = MakeEdit(GroupBox_Mqtt, "Edit_MqttUser", {276, 20, 106, 26});
    Edit_MqttPassword = MakeEdit(GroupBox_Mqtt, "Edit_MqttPassword", {388, 20, 120, 26});
    Edit_MqttPassword->setEchoMode(QLineEdit::Password);
    Edit_MqttCaFile = MakeEdit(GroupBox_Mqtt, "Edit_MqttCaFile", {514, 20, 127, 26});
    Label_FriendlyName = MakeLabel(GroupBox_Mqtt, "Label_FriendlyName", {8, 50, 60, 24}, kRight);
    Edit_FriendlyName = MakeEdit(GroupBox_Mqtt, "Edit_FriendlyName", {72, 50, 198, 24});
    Label_MqttState = MakeLabel(GroupBox_Mqtt, "Label_MqttState", {276, 50, 365, 24});

    // Only the button that becomes checked emits, so each switch of mode gives exactly one signal.
    connect(RadioButton_RS232, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit serialModeChosen();
    });
    connect(RadioButton_LAN, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit networkModeChosen();
    });
    // The device list follows the selected port before the port is opened.
    connect(RadioGroup_ComPort, &RadioGroup::itemIndexChanged, this, &SetupPage::showDevices);
    // This is a signal-to-signal connection. It is blocked while ensureControls replays values,
    // because the page's own signals are blocked then.
    connect(RadioGroup_ComPort, &RadioGroup::itemIndexChanged, this, &SetupPage::comPortChanged);
    // activated comes from user choices only, not from the clear and refill in showDevices.
    connect(ComboBox_Device, &QComboBox::activated, this, [this](int index) {
        const QString path = ComboBox_Device->itemData(index).toString();
        if (!path.isEmpty())
            emit deviceChosen(path);
    });
    connect(RadioGroup_BaudRate, &RadioGroup::itemIndexChanged, this, &SetupPage::baudRateChanged);
    connect(CheckBox_UseAsServer, &QCheckBox::clicked, this, &SetupPage::useAsServerClicked);
    connect(Edit_ServerName, &QLineEdit::textChanged, this, &SetupPage::serverNameChanged);
    connect(ComboBox_ID, &QComboBox::editTextChanged, this, &SetupPage::deviceIdChanged);
    connect(ComboBox_MtrxKind, &QComboBox::editTextChanged, this, &SetupPage::mtrxKindChanged);
    connect(ComboBox_MtrxKind->lineEdit(), &QLineEdit::editingFinished, this,
            &SetupPage::mtrxKindEditingFinished);
    connect(Button_GetID, &QPushButton::clicked, this, &SetupPage::getIdClicked);
    connect(Button_SetID, &QPushButton::clicked, this, &SetupPage::setIdClicked);
    connect(Button_GetMtrxKind, &QPushButton::clicked, this, &SetupPage::getMtrxKindClicked);
    connect(CheckBox_WebRemote, &QCheckBox::clicked, this, &SetupPage::webRemoteClicked);
    connect(CheckBox_WebReadOnly, &QCheckBox::clicked, this, &SetupPage::webReadOnlyClicked);
    connect(SpinEdit_WebPort, &QSpinBox::editingFinished, this,
            [this] { emit webPortChanged(SpinEdit_WebPort->value()); });
    connect(Edit_WebCode, &QLineEdit::returnPressed, this, [this] {
        const QString code = Edit_WebCode->text();
        // A code that is too short is ignored and left in the field for the user to extend.
        if (code.size() < web::kMinAccessCodeLength)
            return;
        // The code leaves the field at once: only its hash is kept.
        Edit_WebCode->clear();
        emit webCodeEntered(code);
    });
    connect(CheckBox_RouterServer, &QCheckBox::clicked, this,
            [this](bool on) { emit routerServerChanged(on, SpinEdit_RouterPort->value()); });
    // The checkbox and port are always sent together, so a listener receives the whole router
    // setting either way.
    connect(SpinEdit_RouterPort, &QSpinBox::editingFinished, this, [this] {
        emit routerServerChanged(CheckBox_RouterServer->isChecked(), SpinEdit_RouterPort->value());
    });
    connect(Edit_AllowList, &QLineEdit::editingFinished, this,
            [this] { emit allowListEdited(Edit_AllowList->text().trimmed()); });
    // A field announces only a text that differs from the settings shown last, so leaving a
    // field untouched restarts no connection.
    connect(CheckBox_Mqtt, &QCheckBox::clicked, this, [this] {
        // A click always announces the change and records what is now shown as the last settings.
        m_pending.mqtt = mqtt();
        emit mqttEdited(m_pending.mqtt);
    });
    for (QLineEdit *edit : {Edit_MqttUrl, Edit_MqttUser, Edit_MqttCaFile}) {
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            const mqtt::MqttSettings wanted = mqtt();
            // Example: tabbing through the URL field without typing yields the same settings, so
            // nothing is emitted.
            if (wanted == m_pending.mqtt)
                return;
            m_pending.mqtt = wanted;
            emit mqttEdited(wanted);
        });
    }
    connect(Edit_FriendlyName, &QLineEdit::editingFinished, this, [this] {
        const QString name = Edit_FriendlyName->text().trimmed();
        // Compared after trimming, so adding only spaces announces nothing.
        if (name == m_pending.friendlyName)
            return;
        m_pending.friendlyName = name;
        emit friendlyNameEdited(name);
    });
    connect(Edit_MqttPassword, &QLineEdit::returnPressed, this, [this] {
        const QString password = Edit_MqttPassword->text();
        // An empty password is ignored, so pressing Enter in an empty field does not clear the
        // stored one.
        if (password.isEmpty())
            return;
        Edit_MqttPassword->clear();
        emit mqttPasswordEntered(password);
    });
    // Fires on every step of the spin box, including arrow clicks; setReadBackSeconds blocks it.
    connect(SpinEdit_ReadBack, &QSpinBox::valueChanged, this, &SetupPage::readBackSecondsChanged);
}

void SetupPage::setReadBackSeconds(int seconds) {
    if (!m_built) {
        m_pending.readBackSeconds = seconds;
        return;
    }
    const QSignalBlocker blocker(SpinEdit_ReadBack);
    SpinEdit_ReadBack->setValue(seconds);
}

int SetupPage::readBackSeconds() const {
    return m_built ? SpinEdit_ReadBack->value() : m_pending.readBackSeconds.value_or(0);
}

void SetupPage::setAllowList(const QString &text) {
    if (!m_built) {
        m_pending.allowList = text;
        return;
    }
    const QSignalBlocker blocker(Edit_AllowList);
    Edit_AllowList->setText(text);
}

void SetupPage::setMqtt(const mqtt::MqttSettings &settings) {
    // Stored even when built, because the field handlers compare edits against it.
    m_pending.mqtt = settings;
    if (!m_built)
        return;
    const QSignalBlocker blockBox(CheckBox_Mqtt);
    CheckBox_Mqtt->setChecked(settings.enabled);
    for (auto [edit, text] :
         {std::pair{Edit_MqttUrl, settings.url}, std::pair{Edit_MqttUser, settings.user},
          std::pair{Edit_MqttCaFile, settings.caFile}}) {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}

// The password is not part of the result; it only travels through mqttPasswordEntered.
mqtt::MqttSettings SetupPage::mqtt() const {
    if (!m_built)
        return m_pending.mqtt;
    mqtt::MqttSettings shown;
    shown.enabled = CheckBox_Mqtt->isChecked();
    shown.url = Edit_MqttUrl->text().trimmed();
    shown.user = Edit_MqttUser->text().trimmed();
    shown.caFile = Edit_MqttCaFile->text().trimmed();
    return shown;
}

// The password field is always cleared after entry, so this placeholder is the only sign that a
// password is stored.
void SetupPage::setMqttPasswordStored(bool stored) {
    m_mqttPasswordStored = stored;
    if (m_built)
        Edit_MqttPassword->setPlaceholderText(
            UiTextOf(m_language, stored ? UiText::MqttPasswordIsSet : UiText::MqttPassword));
}

// The stored name fills the field, and the default shows as a placeholder only while the field is
// empty.
void SetupPage::setFriendlyName(const QString &stored, const QString &defaultName) {
    m_pending.friendlyName = stored;
    m_pending.defaultFriendlyName = defaultName;
    if (!m_built)
        return;
    const QSignalBlocker blocker(Edit_FriendlyName);
    Edit_FriendlyName->setText(stored);
    Edit_FriendlyName->setPlaceholderText(defaultName);
}

void SetupPage::setMqttState(const QString &text) {
    // Kept in m_pending so ensureControls can show the last state once the page is built.
    m_pending.mqttState = text;
    if (m_built)
        Label_MqttState->setText(text);
}

// The flag survives without controls; ensureControls or retranslate applies it later.
void SetupPage::setWebCodeStored(bool stored) {
    m_webCodeStored = stored;
    if (!m_built)
        return;
    Edit_WebCode->setPlaceholderText(
        UiTextOf(m_language, stored ? UiText::WebCodeIsSet : UiText::WebCodePlaceholder));
}

void SetupPage::setWebReadOnly(bool on) {
    if (!m_built) {
        m_pending.webReadOnly = on;
        return;
    }
    const QSignalBlocker blocker(CheckBox_WebReadOnly);
    CheckBox_WebReadOnly->setChecked(on);
}

void SetupPage::setRouterServer(bool on, int port) {
    if (!m_built) {
        m_pending.routerServer = std::pair(on, port);
        return;
    }
    const QSignalBlocker box(CheckBox_RouterServer);
    const QSignalBlocker spin(SpinEdit_RouterPort);
    CheckBox_RouterServer->setChecked(on);
    SpinEdit_RouterPort->setValue(port);
}

// The language and m_translated are recorded even without controls, so ensureControls translates
// at build time.
void SetupPage::retranslate(int language) {
    m_language = language;
    m_translated = true;
    if (!m_built)
        return;
    GroupBox_WebRemote->setTitle(UiTextOf(language, UiText::WebRemote));
    CheckBox_WebRemote->setText(UiTextOf(language, UiText::WebRemoteOn));
    CheckBox_WebReadOnly->setText(UiTextOf(language, UiText::WebReadOnly));
    setWebCodeStored(m_webCodeStored);
    // t() reads numbered rows of the shared language table; the other texts come from UiTextOf and
    // SerialTextOf.
    const auto t = [language](int row) { return settings::LangText(language, row); };
    GroupBox_ControlMode->setTitle(t(137));
    RadioButton_RS232->setText(t(138));
    RadioGroup_ComPort->setTitle(t(139));
    RadioGroup_ComPort->setStatusTip(t(140));
    RadioGroup_BaudRate->setTitle(t(141));
    RadioGroup_BaudRate->setStatusTip(t(142));
    GroupBox_Server->setTitle(t(143));
    CheckBox_UseAsServer->setText(t(144));
    RadioButton_LAN->setText(t(145));
    GroupBox_ServerAddr->setTitle(t(146));
    Label_ServerAddr->setText(t(147));
    GroupBox_SetupMatrx->setTitle(t(148));
    Label_ID->setText(t(149));
    ComboBox_ID->setStatusTip(t(150));
    Button_GetID->setText(t(151));
    Button_GetID->setStatusTip(t(152));
    Button_SetID->setText(t(153));
    Button_SetID->setStatusTip(t(154));
    Label_MtrxKind->setText(t(155));
    ComboBox_MtrxKind->setStatusTip(t(156));
    CheckBox_RouterServer->setText(UiTextOf(language, UiText::RouterServer));
    CheckBox_RouterServer->setStatusTip(UiTextOf(language, UiText::RouterServerHint));
    SpinEdit_RouterPort->setStatusTip(UiTextOf(language, UiText::RouterServerHint));
    Label_AllowList->setText(UiTextOf(language, UiText::PeerAllowList));
    Edit_AllowList->setStatusTip(UiTextOf(language, UiText::PeerAllowListHint));
    Label_AllowList->setStatusTip(UiTextOf(language, UiText::PeerAllowListHint));
    Button_GetMtrxKind->setText(t(157));
    Button_GetMtrxKind->setStatusTip(t(158));
    Label_ReadBack->setText(UiTextOf(language, UiText::ReadBack));
    SpinEdit_ReadBack->setSpecialValueText(UiTextOf(language, UiText::ReadBackOff));
    Label_ReadBack->setStatusTip(UiTextOf(language, UiText::ReadBackHint));
    SpinEdit_ReadBack->setStatusTip(UiTextOf(language, UiText::ReadBackHint));
    Label_PortNames->setText(UiTextOf(language, UiText::PortNameFiles));
    Label_PortNames->setStatusTip(UiTextOf(language, UiText::PortNameFilesHint));
    GroupBox_Mqtt->setTitle(UiTextOf(language, UiText::Mqtt));
    Label_FriendlyName->setText(UiTextOf(language, UiText::FriendlyName));
    Label_FriendlyName->setStatusTip(UiTextOf(language, UiText::FriendlyNameHint));
    Edit_FriendlyName->setStatusTip(UiTextOf(language, UiText::FriendlyNameHint));
    CheckBox_Mqtt->setText(UiTextOf(language, UiText::WebRemoteOn));
    Edit_MqttUser->setPlaceholderText(UiTextOf(language, UiText::MqttUser));
    Edit_MqttCaFile->setPlaceholderText(UiTextOf(language, UiText::MqttCaFile));
    for (QWidget *w :
         {static_cast<QWidget *>(GroupBox_Mqtt), static_cast<QWidget *>(CheckBox_Mqtt),
          static_cast<QWidget *>(Edit_MqttUrl), static_cast<QWidget *>(Edit_MqttUser),
          static_cast<QWidget *>(Edit_MqttPassword), static_cast<QWidget *>(Edit_MqttCaFile)})
        w->setStatusTip(UiTextOf(language, UiText::MqttHint));
    // Reapplied so the password placeholder takes the new language.
    setMqttPasswordStored(m_mqttPasswordStored);
    Label_Device->setText(SerialTextOf(language, SerialText::DeviceLabel));
    for (QWidget *w :
         {static_cast<QWidget *>(Label_Device), static_cast<QWidget *>(ComboBox_Device),
          static_cast<QWidget *>(Label_ComDevice)})
        w->setStatusTip(SerialTextOf(language, SerialText::DeviceHint));
    // The device list, mapping texts and status tips are built from language texts, so they are
    // rebuilt here.
    showDevices();
}

// Serial mode enables the COM, device, baud and server controls and disables the LAN address
// controls; network mode does the reverse. Unbuilt, the choice is stored for ensureControls.
void SetupPage::EnableSerialControls(bool serial) {
    if (!m_built) {
        m_pending.serialControls = serial;
        return;
    }
    Panel_RS232->setEnabled(serial);
    RadioGroup_ComPort->setEnabled(serial);
    ComboBox_Device->setEnabled(serial);
    RadioGroup_BaudRate->setEnabled(serial);
    CheckBox_UseAsServer->setEnabled(serial);
    GroupBox_ServerAddr->setEnabled(!serial);
    Label_ServerAddr->setEnabled(!serial);
    Edit_ServerName->setEnabled(!serial);
}

// An index outside 0..2, including -1 for no selection, gives 0 instead of indexing kBaudRates.
quint32 SetupPage::baudRate() const {
    const int index = baudRateIndex();
    return index >= 0 && index < 3 ? kBaudRates[index] : 0;
}

} // namespace ui

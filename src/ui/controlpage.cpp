/*
 * Builds and drives the Control page, where the selected row of the kind list decides which of
 * seven groups of value fields is shown, and every change of a spin, radio, line edit or the
 * switch mode composes the command again through protocol::GenMtrxCmd, shown as escaped text and
 * as hexadecimal codes. The groups of kinds 1 to 6 are made either in the constructor or later by
 * ensureKindGroups; until then their pointers are null, m_groupsBuilt guards each access and
 * m_otherCmd keeps the free command. Port maxima live in m_maxima and applyMaxima pushes them into
 * the spins after every count or relocation change. The traffic lists get their fixed-pitch font
 * with their first line.
 */
#include "controlpage.h"

#include "fonts.h"
#include "protocol/composer.h"
#include "settings/langtext.h"
#include "spinedit.h"
#include "widgetfactory.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace ui {

namespace {

// Every kind group is placed at this one point with the same size, so the one that is shown always
// takes the same place beneath the kind list.
constexpr QPoint kKindGroupPos{8, 154};
constexpr int kKindGroupWidth = 322;
constexpr int kKindGroupHeight = 112;
// The relocation group is taller than the others because it holds three rows: the port type, the
// original port and the new port.
constexpr int kRelocationGroupHeight = 136;
constexpr int kKindItemHeight = 18;
constexpr int kMemoFontPixels = 16;
constexpr int kMaxRelocatedPort = 256;
constexpr int kMaxPreset = 32;
constexpr int kMaxMinutes = 256;
constexpr int kMaxSeconds = 59;
// Matches the row of the free command kind in kindGroup, so Enter in Edit_CMD sends only while
// that kind is selected.
constexpr int kCmdKindOtherIndex = 6;

const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The shared rectangle of the kind groups of normal height; it is 322 x 112 at (8, 154).
QRect kindGroupRect() {
    return QRect(kKindGroupPos, QSize(kKindGroupWidth, kKindGroupHeight));
}

// The list's base takes the window colour so the read-only list reads as part of the panel, and
// the vertical scroll bar stays on so the width of the text does not jump when lines overflow.
void makeTrafficList(QPlainTextEdit *memo) {
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    memo->setPalette(palette);
}

} // namespace

// Order matters: build must come first since applyMaxima and the connections touch its widgets,
// and ShowCmdGroup(-1) then hides every group and the switch mode box without making the deferred
// groups (only kinds above 0 do). Edit_CmdStrChange disables Send and empties the hex field, since
// m_currentCmd is still empty.
ControlPage::ControlPage(QWidget *parent, KindGroups groups) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_VuduDoro"));
    resize(690, 420);
    build(groups == KindGroups::AtOnce);
    applyMaxima();
    connectComposerInputs();
    if (m_groupsBuilt)
        connectKindGroups();
    ShowCmdGroup(-1);
    Edit_CmdStrChange();
}

// A second call returns at once, so ShowCmdGroup may call this for every kind it shows.
void ControlPage::ensureKindGroups() {
    if (m_groupsBuilt)
        return;
    buildKindGroups();
    // Where they would stand had they been made with the page: beneath the controls made after
    // them, and in the keyboard's order between the matrix-switch fields and the switch mode.
    QWidget *previous = SpinEdit_Input;
    for (QGroupBox *group : {GroupBox_CmdIOPort, GroupBox_Preset, GroupBox_TPoll, GroupBox_BinCmd,
                             GroupBox_PortRedefine, GroupBox_OtherCMD}) {
        group->stackUnder(GroupBox_SwitchMode);
        group->setVisible(false);
        for (QWidget *child : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(previous, child);
                previous = child;
            }
        }
    }
    // The free command kept while Edit_CMD did not exist goes into it before connectKindGroups, so
    // this setText does not compose.
    Edit_CMD->setText(m_otherCmd);
    connectKindGroups();
    // Before the first retranslate m_language is -1 and the captions come with that first call
    // instead.
    if (m_language >= 0)
        retranslateKindGroups(m_language);
    // The new spins have only their construction maxima until m_maxima is pushed into them here.
    applyMaxima();
}

// When `kindGroupsNow` is false the six groups of kinds 1 to 6 stay null here and ensureKindGroups
// makes them later.
void ControlPage::build(bool kindGroupsNow) {
    GroupBox_CmdType = MakeGroup(this, "GroupBox_CmdType", {8, 4, 321, 145});
    ListBox_CmdType = new QListWidget(GroupBox_CmdType);
    ListBox_CmdType->setObjectName(QStringLiteral("ListBox_CmdType"));
    // Height for all seven rows of 18 pixels plus 2 (7 x 18 + 2 = 128), so with both scroll bars
    // off every kind is visible.
    ListBox_CmdType->setGeometry(6, 16, 309, kKindCount * kKindItemHeight + 2);
    ListBox_CmdType->setFrameShape(QFrame::NoFrame);
    ListBox_CmdType->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox_CmdType->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox_CmdType->setUniformItemSizes(true);
    {
        QPalette palette = ListBox_CmdType->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        ListBox_CmdType->setPalette(palette);
    }
    // The items are made without text; retranslate fills them with their captions by row.
    for (int i = 0; i < kKindCount; ++i) {
        auto *item = new QListWidgetItem(ListBox_CmdType);
        item->setSizeHint({0, kKindItemHeight});
    }

    // Kind 0's group is always made with the page, which is why kind 0 and -1 never call
    // ensureKindGroups.
    GroupBox_MtrxSwtch = MakeGroup(this, "GroupBox_MtrxSwtch", kindGroupRect());
    Label_OutputPort = MakeLabel(GroupBox_MtrxSwtch, "Label_OutputPort", {8, 30, 140, 20}, kRight);
    SpinEdit_Output = MakeSpin(GroupBox_MtrxSwtch, "SpinEdit_Output", {156, 29, 57, 22}, 1, 2);
    Label_InputPort = MakeLabel(GroupBox_MtrxSwtch, "Label_InputPort", {8, 66, 140, 20}, kRight);
    SpinEdit_Input = MakeSpin(GroupBox_MtrxSwtch, "SpinEdit_Input", {156, 65, 57, 22}, 0, 4);

    // Made between the matrix-switch group and the switch mode so that creation order puts them
    // under the later widgets and in the tab order after SpinEdit_Input; ensureKindGroups
    // recreates both when they come later.
    if (kindGroupsNow)
        buildKindGroups();

    GroupBox_SwitchMode = MakeGroup(this, "GroupBox_SwitchMode", {8, 274, 322, 43});
    Label_SwitchMode = MakeLabel(GroupBox_SwitchMode, "Label_SwitchMode", {8, 11, 132, 22}, kRight);
    ComboBox_SwitchMode = new QComboBox(GroupBox_SwitchMode);
    ComboBox_SwitchMode->setObjectName(QStringLiteral("ComboBox_SwitchMode"));
    ComboBox_SwitchMode->setGeometry(148, 10, 121, 24);
    // The index of these items is the switchModeIndex handed to the composer, so their order must
    // stay.
    ComboBox_SwitchMode->addItems({"ALL", "VGA/RGB", "Video", "Audio", "AV", "VGA+A", "VGA+V"});
    ComboBox_SwitchMode->setCurrentIndex(0);

    GroupBox_CmdStr = MakeGroup(this, "GroupBox_CmdStr", {8, 322, 321, 87});
    Label_CmdStr = MakeLabel(GroupBox_CmdStr, "Label_CmdStr", {6, 22, 76, 22}, kRight);
    Edit_CmdStr = MakeEdit(GroupBox_CmdStr, "Edit_CmdStr", {86, 22, 144, 22});
    // Display-only, yet its textChanged still drives Edit_CmdStrChange whenever GenMtrxCmd sets a
    // new text.
    MakeDisplayOnly(Edit_CmdStr);
    Button_Send = MakeButton(GroupBox_CmdStr, "Button_Send", {238, 20, 75, 25});
    // Stays disabled until a composition yields a non-empty command.
    Button_Send->setEnabled(false);
    Label_CmdHEX = MakeLabel(GroupBox_CmdStr, "Label_CmdHEX", {6, 54, 76, 22}, kRight);
    Edit_CmdHexStr = MakeEdit(GroupBox_CmdStr, "Edit_CmdHexStr", {86, 54, 227, 22});
    MakeDisplayOnly(Edit_CmdHexStr);

    Label_CmdSent = MakeLabel(this, "Label_CmdSent", {346, 5, 230, 20});
    Memo_Send = new QPlainTextEdit(this);
    Memo_Send->setObjectName(QStringLiteral("Memo_Send"));
    Memo_Send->setGeometry(344, 26, 328, 160);
    makeTrafficList(Memo_Send);
    Button_ClearSend = MakeButton(this, "Button_ClearSend", {583, 1, 75, 25});

    Label_DataRecv = MakeLabel(this, "Label_DataRecv", {347, 200, 230, 20});
    Memo_Recv = new QPlainTextEdit(this);
    Memo_Recv->setObjectName(QStringLiteral("Memo_Recv"));
    Memo_Recv->setGeometry(344, 223, 328, 179);
    makeTrafficList(Memo_Recv);
    Button_ClearRecv = MakeButton(this, "Button_ClearRecv", {583, 197, 75, 25});
}

void ControlPage::buildKindGroups() {
    // Set first, so that every guard on m_groupsBuilt sees the groups from here on.
    m_groupsBuilt = true;
    GroupBox_CmdIOPort = MakeGroup(this, "GroupBox_CmdIOPort", kindGroupRect());
    RadioButton_SpecInput =
        MakeRadio(GroupBox_CmdIOPort, "RadioButton_SpecInput", {12, 22, 200, 22});
    SpinEdit_InputPort =
        MakeSpin(GroupBox_CmdIOPort, "SpinEdit_InputPort", {220, 22, 57, 22}, 0, 4);
    RadioButton_SpecOutput =
        MakeRadio(GroupBox_CmdIOPort, "RadioButton_SpecOutput", {12, 52, 200, 22});
    SpinEdit_OutputPort =
        MakeSpin(GroupBox_CmdIOPort, "SpinEdit_OutputPort", {220, 52, 57, 22}, 1, 2);
    RadioButton_SpecOutAll =
        MakeRadio(GroupBox_CmdIOPort, "RadioButton_SpecOutAll", {12, 82, 200, 22});
    // Each option group starts with one radio checked, so its choice is never None at first; the
    // relocation radios below start unchecked, which gives RelocateKind::None until one is
    // clicked.
    RadioButton_SpecInput->setChecked(true);

    GroupBox_Preset = MakeGroup(this, "GroupBox_Preset", kindGroupRect());
    RadioButton_PresetSave =
        MakeRadio(GroupBox_Preset, "RadioButton_PresetSave", {12, 30, 220, 22});
    SpinEdit_PresetSave =
        MakeSpin(GroupBox_Preset, "SpinEdit_PresetSave", {240, 30, 57, 22}, 0, kMaxPreset);
    RadioButton_PresetLoad =
        MakeRadio(GroupBox_Preset, "RadioButton_PresetLoad", {12, 66, 220, 22});
    SpinEdit_PresetLoad =
        MakeSpin(GroupBox_Preset, "SpinEdit_PresetLoad", {240, 66, 57, 22}, 1, kMaxPreset);
    RadioButton_PresetSave->setChecked(true);

    GroupBox_TPoll = MakeGroup(this, "GroupBox_TPoll", kindGroupRect());
    RadioButton_StopTPoll = MakeRadio(GroupBox_TPoll, "RadioButton_StopTPoll", {12, 22, 200, 22});
    RadioButton_SetTTime_StartTP =
        MakeRadio(GroupBox_TPoll, "RadioButton_SetTTime_StartTP", {12, 52, 170, 22});
    // Each field with its unit after it: minutes and seconds are not told apart by place.
    SpinEdit_TTime_Min =
        MakeSpin(GroupBox_TPoll, "SpinEdit_TTime_Min", {182, 52, 44, 22}, 0, kMaxMinutes);
    Label_TTime_Min = MakeLabel(GroupBox_TPoll, "Label_TTime_Min", {228, 52, 26, 22});
    SpinEdit_TTime_Sec =
        MakeSpin(GroupBox_TPoll, "SpinEdit_TTime_Sec", {254, 52, 40, 22}, 0, kMaxSeconds);
    Label_TTime_Sec = MakeLabel(GroupBox_TPoll, "Label_TTime_Sec", {296, 52, 24, 22});
    RadioButton_TPoll_Port = MakeRadio(GroupBox_TPoll, "RadioButton_TPoll_Port", {12, 82, 126, 22});
    SpinEdit_TPOutput = MakeSpin(GroupBox_TPoll, "SpinEdit_TPOutput", {140, 82, 52, 22}, 1, 4);
    Edit_TPInputs = MakeEdit(GroupBox_TPoll, "Edit_TPInputs", {198, 82, 116, 22});
    RadioButton_StopTPoll->setChecked(true);

    GroupBox_BinCmd = MakeGroup(this, "GroupBox_BinCmd", kindGroupRect());
    Label_EntryBinCmd = MakeLabel(GroupBox_BinCmd, "Label_EntryBinCmd", {12, 28, 300, 20});
    Edit_CMDBin = MakeEdit(GroupBox_BinCmd, "Edit_CMDBin", {12, 56, 298, 24});

    // Uses the shared position but the taller height for its three rows.
    GroupBox_PortRedefine =
        MakeGroup(this, "GroupBox_PortRedefine",
                  QRect(kKindGroupPos, QSize(kKindGroupWidth, kRelocationGroupHeight)));
    Label_PortType = MakeLabel(GroupBox_PortRedefine, "Label_PortType", {8, 26, 96, 22}, kRight);
    RadioButton_Inport = MakeRadio(GroupBox_PortRedefine, "RadioButton_Inport", {112, 26, 96, 22});
    RadioButton_Outport =
        MakeRadio(GroupBox_PortRedefine, "RadioButton_Outport", {212, 26, 100, 22});
    Label_PortOriginal =
        MakeLabel(GroupBox_PortRedefine, "Label_PortOriginal", {8, 62, 96, 22}, kRight);
    SpinEdit_PortOriginal = MakeSpin(GroupBox_PortRedefine, "SpinEdit_PortOriginal",
                                     {112, 62, 57, 22}, 1, kMaxRelocatedPort);
    Label_PortRedefine =
        MakeLabel(GroupBox_PortRedefine, "Label_PortRedefine", {8, 98, 96, 22}, kRight);
    SpinEdit_PortRedefine = MakeSpin(GroupBox_PortRedefine, "SpinEdit_PortRedefine",
                                     {112, 98, 57, 22}, 1, kMaxRelocatedPort);

    GroupBox_OtherCMD = MakeGroup(this, "GroupBox_OtherCMD", kindGroupRect());
    Label_Cmd = MakeLabel(GroupBox_OtherCMD, "Label_Cmd", {12, 28, 300, 20});
    Edit_CMD = MakeEdit(GroupBox_OtherCMD, "Edit_CMD", {12, 56, 298, 24});
}

void ControlPage::connectComposerInputs() {
    // The selection, not the current row: Qt makes the first row current (unselected) when the
    // list takes the focus, which chooses no kind.
    connect(ListBox_CmdType, &QListWidget::itemSelectionChanged, this,
            &ControlPage::ListBox_CmdTypeClick);
    // A click on the selected kind selects it again (and copies the maxima again).
    connect(ListBox_CmdType, &QListWidget::itemClicked, this, &ControlPage::ListBox_CmdTypeClick);
    // The list draws its current row highlighted; while no kind is selected (and so no group is
    // shown) no row may be current, or the list would show a kind the page does not.
    connect(ListBox_CmdType->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Only a current row that is not selected is cleared; clearing with NoUpdate
                // leaves the selection itself untouched.
                if (current.isValid() && !ListBox_CmdType->selectionModel()->isSelected(current))
                    ListBox_CmdType->selectionModel()->setCurrentIndex(
                        QModelIndex(), QItemSelectionModel::NoUpdate);
            });
    // Records the operator's value so that setPortCounts can bring it back after a count that
    // shrank for a moment; while counts are applied the clamped value is not recorded.
    connect(SpinEdit_Output, &SpinEdit::valueChanged, this, [this](int value) {
        if (!m_applyingCounts)
            m_wantedOutput = value;
    });
    connect(SpinEdit_Input, &SpinEdit::valueChanged, this, [this](int value) {
        if (!m_applyingCounts)
            m_wantedInput = value;
    });

    // Connected after the recording lambdas, so the wanted value is stored before the command is
    // composed from it.
    for (SpinEdit *spin : {SpinEdit_Output, SpinEdit_Input})
        connect(spin, &SpinEdit::valueChanged, this, &ControlPage::GenMtrxCmd);
    connect(ComboBox_SwitchMode, &QComboBox::currentIndexChanged, this, &ControlPage::GenMtrxCmd);
    connect(Edit_CmdStr, &QLineEdit::textChanged, this, &ControlPage::Edit_CmdStrChange);

    // Sends m_currentCmd rather than the field's text, since the field shows control characters as
    // escapes.
    connect(Button_Send, &QPushButton::clicked, this, [this] { emit sendRequested(m_currentCmd); });
    connect(Button_ClearSend, &QPushButton::clicked, this, &ControlPage::clearSentRequested);
    connect(Button_ClearRecv, &QPushButton::clicked, this, &ControlPage::clearReceivedRequested);
}

// Runs once per build of the groups, either from the constructor or from ensureKindGroups, so no
// signal is connected twice.
void ControlPage::connectKindGroups() {
    for (SpinEdit *spin : {SpinEdit_InputPort, SpinEdit_OutputPort, SpinEdit_PresetSave,
                           SpinEdit_PresetLoad, SpinEdit_TTime_Min, SpinEdit_TTime_Sec,
                           SpinEdit_TPOutput, SpinEdit_PortOriginal, SpinEdit_PortRedefine})
        connect(spin, &SpinEdit::valueChanged, this, &ControlPage::GenMtrxCmd);
    for (QLineEdit *edit : {Edit_CMDBin, Edit_TPInputs, Edit_CMD})
        connect(edit, &QLineEdit::textChanged, this, &ControlPage::GenMtrxCmd);
    // Connected to clicked rather than toggled: setChecked from code does not compose, and only
    // one composition runs per click instead of one per radio that changes state.
    for (QRadioButton *radio :
         {RadioButton_SpecInput, RadioButton_SpecOutput, RadioButton_SpecOutAll,
          RadioButton_PresetSave, RadioButton_PresetLoad, RadioButton_StopTPoll,
          RadioButton_SetTTime_StartTP, RadioButton_TPoll_Port})
        connect(radio, &QRadioButton::clicked, this, &ControlPage::GenMtrxCmd);
    // Only the three groups with option radios watch the click on their free area; eventFilter
    // handles them.
    for (QGroupBox *group : {GroupBox_CmdIOPort, GroupBox_Preset, GroupBox_TPoll})
        group->installEventFilter(this);
    // The relocation radios update the maxima of the port fields before composing, so the composer
    // sees the limits of the new port type.
    connect(RadioButton_Inport, &QRadioButton::clicked, this,
            &ControlPage::RadioButton_InportClick);
    connect(RadioButton_Outport, &QRadioButton::clicked, this,
            &ControlPage::RadioButton_OutportClick);
    // Enter in the free command field sends it, as Send does.
    connect(Edit_CMD, &QLineEdit::returnPressed, this, [this] {
        if (Button_Send->isEnabled() && cmdKind() == kCmdKindOtherIndex)
            emit sendRequested(m_currentCmd);
    });
}

// The release is only observed: the base result is returned so the group still gets the event.
bool ControlPage::eventFilter(QObject *watched, QEvent *event) {
    // A click on the free area of a group with options composes, as a click on an option does.
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == GroupBox_CmdIOPort || watched == GroupBox_Preset || watched == GroupBox_TPoll))
        GenMtrxCmd();
    return QWidget::eventFilter(watched, event);
}

void ControlPage::retranslate(int language) {
    // Kept so that groups made later by ensureKindGroups can take the same language.
    m_language = language;
    if (m_groupsBuilt)
        retranslateKindGroups(language);
    // Rows of the language text table; each caption and hint is fetched by its row.
    const auto t = [language](int row) { return settings::LangText(language, row); };

    GroupBox_MtrxSwtch->setTitle(t(5));
    Label_OutputPort->setText(t(6));
    SpinEdit_Output->setStatusTip(t(7));
    Label_InputPort->setText(t(8));
    SpinEdit_Input->setStatusTip(t(9));
    GroupBox_CmdType->setTitle(t(10));
    GroupBox_CmdType->setStatusTip(t(11));
    {
        // Refilled in place: the selection stays and no handler runs.
        const QSignalBlocker blocker(ListBox_CmdType);
        // Read before the texts change and restored afterwards while signals are blocked, so
        // ListBox_CmdTypeClick does not run; -1 leaves no row current.
        const int selected = cmdKind();
        for (int i = 0; i < kKindCount; ++i)
            ListBox_CmdType->item(i)->setText(t(12 + i));
        ListBox_CmdType->setCurrentRow(selected);
    }
    Label_SwitchMode->setText(t(54));
    GroupBox_CmdStr->setTitle(t(55));
    Label_CmdStr->setText(t(56));
    Edit_CmdStr->setStatusTip(t(57));
    Label_CmdHEX->setText(t(58));
    Edit_CmdHexStr->setStatusTip(t(59));
    Button_Send->setText(t(60));
    Button_Send->setStatusTip(t(61));
    Label_CmdSent->setText(t(62));
    Memo_Send->setStatusTip(t(63));
    Button_ClearSend->setText(t(64));
    Button_ClearSend->setStatusTip(t(65));
    Label_DataRecv->setText(t(66));
    Memo_Recv->setStatusTip(t(67));
    Button_ClearRecv->setText(t(68));
    Button_ClearRecv->setStatusTip(t(69));
}

void ControlPage::retranslateKindGroups(int language) {
    const auto t = [language](int row) { return settings::LangText(language, row); };
    GroupBox_CmdIOPort->setTitle(t(21));
    RadioButton_SpecInput->setText(t(22));
    RadioButton_SpecOutput->setText(t(23));
    RadioButton_SpecOutAll->setText(t(24));
    GroupBox_Preset->setTitle(t(28));
    RadioButton_PresetSave->setText(t(29));
    RadioButton_PresetLoad->setText(t(30));
    GroupBox_TPoll->setTitle(t(34));
    RadioButton_StopTPoll->setText(t(35));
    RadioButton_SetTTime_StartTP->setText(t(36));
    SpinEdit_TTime_Min->setStatusTip(t(37));
    SpinEdit_TTime_Sec->setStatusTip(t(38));
    Label_TTime_Min->setText(t(126));
    Label_TTime_Sec->setText(t(129));
    RadioButton_TPoll_Port->setText(t(39));
    SpinEdit_TPOutput->setStatusTip(t(40));
    Edit_TPInputs->setStatusTip(t(41));
    GroupBox_BinCmd->setTitle(t(45));
    Label_EntryBinCmd->setText(t(46));
    Edit_CMDBin->setStatusTip(t(47));
    GroupBox_OtherCMD->setTitle(t(50));
    Label_Cmd->setText(t(51));
    Edit_CMD->setStatusTip(t(52));
    GroupBox_PortRedefine->setTitle(t(71));
    Label_PortType->setText(t(72));
    RadioButton_Inport->setText(t(73));
    RadioButton_Outport->setText(t(74));
    Label_PortOriginal->setText(t(75));
    Label_PortRedefine->setText(t(76));
}

// The switch order is the row order of the kind list; a kind outside 0 to 6 gives null, and so
// does any group that is not made yet, since its member is still null.
QGroupBox *ControlPage::kindGroup(int kind) const {
    switch (kind) {
    case 0:
        return GroupBox_MtrxSwtch;
    case 1:
        return GroupBox_CmdIOPort;
    case 2:
        return GroupBox_Preset;
    case 3:
        return GroupBox_TPoll;
    case 4:
        return GroupBox_BinCmd;
    case 5:
        return GroupBox_PortRedefine;
    case 6:
        return GroupBox_OtherCMD;
    default:
        return nullptr;
    }
}

// The first selected item's row, or -1 with nothing selected, as at start.
int ControlPage::cmdKind() const {
    const QList<QListWidgetItem *> selected = ListBox_CmdType->selectedItems();
    return selected.isEmpty() ? -1 : ListBox_CmdType->row(selected.first());
}

void ControlPage::ShowCmdGroup(int kind) {
    // Kind 0 and -1 need none of the deferred groups, so only a higher kind makes them.
    if (kind > 0)
        ensureKindGroups();
    for (int k = 0; k < kKindCount; ++k) {
        QGroupBox *group = kindGroup(k);
        if (!group)
            continue; // not built yet, and so not shown
        // Moved back to the shared point each time, so every shown group stands in the same place.
        group->move(kKindGroupPos);
        group->setVisible(k == kind);
    }
    // The maxima are refreshed from m_maxima's own state and then pushed into the spins.
    m_maxima.copyOnShowCmdGroup();
    applyMaxima();
    // For -1 and kinds 2, 5 and 6 the switch mode box is hidden.
    GroupBox_SwitchMode->setVisible(kind == 0 || kind == 1 || kind == 3 || kind == 4);
}

// Shows before composing, so that when the composer reads cmdKind the matching group is already
// made.
void ControlPage::ListBox_CmdTypeClick() {
    ShowCmdGroup(cmdKind());
    GenMtrxCmd();
}

void ControlPage::RadioButton_InportClick() {
    m_maxima.setRelocateKind(protocol::RelocateKind::Inport);
    applyMaxima();
    GenMtrxCmd();
}

void ControlPage::RadioButton_OutportClick() {
    m_maxima.setRelocateKind(protocol::RelocateKind::Outport);
    applyMaxima();
    GenMtrxCmd();
}

// The two matrix-switch spins always exist; the others only once m_groupsBuilt is set.
void ControlPage::applyMaxima() {
    SpinEdit_Output->setMaximum(m_maxima.output);
    SpinEdit_Input->setMaximum(m_maxima.input);
    if (!m_groupsBuilt)
        return;
    SpinEdit_InputPort->setMaximum(m_maxima.inputPort);
    SpinEdit_OutputPort->setMaximum(m_maxima.outputPort);
    SpinEdit_TPOutput->setMaximum(m_maxima.pollOutput);
    SpinEdit_PortOriginal->setMaximum(m_maxima.portOriginal);
    SpinEdit_PortRedefine->setMaximum(m_maxima.portRedefine);
}

// Each choice takes its first checked radio in the order given and gives None when none is
// checked; for relocation, Outport is tested first.
protocol::ComposerInputs ControlPage::composerInputs() const {
    using namespace protocol;
    ComposerInputs in;
    in.kind = cmdKind();
    in.deviceIdText = m_deviceIdText;
    in.switchModeIndex = ComboBox_SwitchMode->currentIndex();
    in.inPorts = m_inPorts;
    in.outPorts = m_outPorts;
    in.maxima = m_maxima;
    in.output = SpinEdit_Output->value();
    in.input = SpinEdit_Input->value();
    in.otherCmd = otherCmd();
    // The fields of kinds 1 to 6 keep their defaults in `in` when the groups are not yet made.
    if (!m_groupsBuilt)
        return in; // no other kind can be chosen before its group is built
    in.portChoice = RadioButton_SpecInput->isChecked()    ? PortChoice::Input
                    : RadioButton_SpecOutput->isChecked() ? PortChoice::Output
                    : RadioButton_SpecOutAll->isChecked() ? PortChoice::OutAll
                                                          : PortChoice::None;
    in.inputPort = SpinEdit_InputPort->value();
    in.outputPort = SpinEdit_OutputPort->value();
    in.presetChoice = RadioButton_PresetSave->isChecked()   ? PresetChoice::Save
                      : RadioButton_PresetLoad->isChecked() ? PresetChoice::Load
                                                            : PresetChoice::None;
    in.presetSave = SpinEdit_PresetSave->value();
    in.presetLoad = SpinEdit_PresetLoad->value();
    in.pollChoice = RadioButton_StopTPoll->isChecked()          ? PollChoice::Stop
                    : RadioButton_SetTTime_StartTP->isChecked() ? PollChoice::SetTime
                    : RadioButton_TPoll_Port->isChecked()       ? PollChoice::PollPort
                                                                : PollChoice::None;
    in.pollMinutes = SpinEdit_TTime_Min->value();
    in.pollSeconds = SpinEdit_TTime_Sec->value();
    in.pollOutput = SpinEdit_TPOutput->value();
    in.pollInputs = Edit_TPInputs->text();
    in.multiPorts = Edit_CMDBin->text();
    in.relocateKind = RadioButton_Outport->isChecked()  ? RelocateKind::Outport
                      : RadioButton_Inport->isChecked() ? RelocateKind::Inport
                                                        : RelocateKind::None;
    in.portOriginal = SpinEdit_PortOriginal->value();
    in.portRedefine = SpinEdit_PortRedefine->value();
    return in;
}

void ControlPage::setDeviceIdText(const QString &text) {
    m_deviceIdText = text;
    GenMtrxCmd();
}

// Example: with m_wantedOutput 3, a model giving 2 outputs clamps the field to 1 but the wanted
// value stays 3, so a later count of 8 outputs brings the field back to 3.
void ControlPage::setPortCounts(int inPorts, int outPorts) {
    m_inPorts = inPorts;
    m_outPorts = outPorts;
    qint32 output = m_wantedOutput;
    qint32 input = m_wantedInput;
    m_maxima.applyPortCounts(inPorts, outPorts, &input, &output);
    applyMaxima();
    {
        // One composition for the whole change, below: the number widths follow the counts.
        const QSignalBlocker outBlocker(SpinEdit_Output);
        const QSignalBlocker inBlocker(SpinEdit_Input);
        m_applyingCounts = true;
        // Set only when different; with the signals blocked, no composition or recording runs for
        // these changes.
        if (output != SpinEdit_Output->value())
            SpinEdit_Output->setValue(output);
        if (input != SpinEdit_Input->value())
            SpinEdit_Input->setValue(input);
        m_applyingCounts = false;
    }
    // The one composition for the new counts and values.
    GenMtrxCmd();
}

int ControlPage::switchOutput() const {
    return SpinEdit_Output->value();
}

int ControlPage::switchInput() const {
    return SpinEdit_Input->value();
}

// Not blocked: the change records the wanted value and composes, like an operator's edit.
void ControlPage::setSwitchOutput(int value) {
    SpinEdit_Output->setValue(value);
}

void ControlPage::setSwitchInput(int value) {
    SpinEdit_Input->setValue(value);
}

// The field once it exists, else the text that setOtherCmd kept.
QString ControlPage::otherCmd() const {
    return m_groupsBuilt ? Edit_CMD->text() : m_otherCmd;
}

void ControlPage::setOtherCmd(const QString &text) {
    if (m_groupsBuilt)
        Edit_CMD->setText(text);
    else
        m_otherCmd = text;
}

void ControlPage::ensureTrafficFont() {
    // The lists take their fixed-pitch font with their first line: empty, they show no text, and
    // that font's first use is a noticeable part of the start.
    if (m_trafficFont)
        return;
    // Set before the font is applied, so later appends skip this work.
    m_trafficFont = true;
    for (QPlainTextEdit *memo : {Memo_Send, Memo_Recv})
        memo->setFont(MonospaceFont(kMemoFontPixels));
}

void ControlPage::appendSent(const QString &line, const QString &mark) {
    ensureTrafficFont();
    // Control characters (a multi switch's port codes) would show as boxes.
    const QString shown = protocol::CommandFieldText(line);
    // The mark, when given, follows the line after two spaces.
    Memo_Send->appendPlainText(mark.isEmpty() ? shown : shown + QStringLiteral("  ") + mark);
}

void ControlPage::appendReceived(const QString &line) {
    ensureTrafficFont();
    Memo_Recv->appendPlainText(line);
}

void ControlPage::clearSent() {
    Memo_Send->clear();
}

void ControlPage::clearReceived() {
    Memo_Recv->clear();
}

// setText emits textChanged only on a differing text, so an equal text needs the direct call to
// refresh Send and the hex codes.
void ControlPage::GenMtrxCmd() {
    m_currentCmd = protocol::GenMtrxCmd(composerInputs());
    const QString shown = protocol::CommandFieldText(m_currentCmd);
    if (Edit_CmdStr->text() == shown)
        Edit_CmdStrChange(); // the field did not change, but CurrentCmd may have
    else
        Edit_CmdStr->setText(shown);
}

void ControlPage::Edit_CmdStrChange() {
    Button_Send->setEnabled(!m_currentCmd.isEmpty());
    // The hex field is built from m_currentCmd and not from the field, so control characters show
    // as their codes instead of their escapes.
    Edit_CmdHexStr->setText(protocol::CommandHexText(m_currentCmd));
}

} // namespace ui

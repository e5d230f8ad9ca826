/*
 * The preset page shows a PresetTable in a grid, edits one row through a PresetEditor and runs
 * presets through a Scheduler, and all three share the command sink. Its widgets are built once by
 * ensureControls, either at construction or on the first show. After that, editor signals fill the
 * fields and set the buttons' states, and every field change goes straight back into the editor.
 * The grid's selection and the table's current row follow each other, and m_gridSyncDepth stops
 * the echo between them. Texts come from the language tables and are shrunk to fit once the page
 * is visible. File dialogs and questions are replaceable functors, and each load or save leaves a
 * line in the status label.
 */
#include "ui/presetpage.h"

#include "ui/fonts.h"
#include "ui/messageboxes.h"

#include "presets/preseteditor.h"
#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "presets/switchbypreset.h"
#include "protocol/commandsink.h"
#include "settings/langtext.h"
#include "settings/moretexts.h"
#include "settings/systemdata.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

namespace ui {

namespace {

// Face of the controls whose font does not follow the language (the number fields, the
// file-name label and the schedule check box).
const QString kFixedFace = QStringLiteral("MS Sans Serif");
// Pixel size of the fixed face in the three number fields, which do not follow the language.
constexpr int kNumberFontPixels = 11;
// Smallest size a text is shrunk to when the installed fonts are wider than the design's.
constexpr int kMinFitPixels = 9;
// Narrowest stretch, in percent of normal width (QFont::Unstretched is 100), that fitTextsNow
// condenses to before it starts reducing the size; in steps of 4 it tries 96, 92, 88, 84, 80 and
// 76.
constexpr int kMinFitStretch = 76;

// A label that shows a long file name with an ellipsis in the middle instead of cutting it off;
// text() keeps the whole name.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Elides at paint time against the current contents width, so a resize or font change redraws
    // the right shortening. A path wider than the label shows its start and its end with an
    // ellipsis between them.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QString shown =
            fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                              shown, foregroundRole());
    }
};

// Creates a child of `parent` with an object name and a fixed geometry in the parent's
// coordinates; the parent owns it through Qt's object tree.
template <typename T>
T *place(QWidget *parent, const char *name, int left, int top, int width, int height) {
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel *placeLabel(QWidget *parent, const char *name, int left, int top, int width, int height,
                   Qt::Alignment alignment) {
    auto *label = place<QLabel>(parent, name, left, top, width, height);
    // Top alignment is always added, so the text sits at the top of its rectangle whatever
    // horizontal alignment is asked for.
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QSpinBox *placeNumber(QWidget *parent, const char *name, int left, int top, int width, int minimum,
                      int maximum, int start) {
    // Number fields have a fixed height of 22 and the fixed face, so only their width and range
    // vary between them.
    auto *spin = place<QSpinBox>(parent, name, left, top, width, 22);
    spin->setRange(minimum, maximum);
    spin->setValue(start);
    spin->setSingleStep(1);
    spin->setFont(FaceFont(kFixedFace, kNumberFontPixels));
    return spin;
}

// Paints the row-number column like the header: it is a fixed column of the list.
class NumberColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the number column is drawn as a raised vertical header section; every other column uses
    // the default item painting.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        if (index.column() != presets::PresetTable::kNumberColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionHeader header;
        header.rect = option.rect;
        header.state = QStyle::State_Enabled | QStyle::State_Raised;
        header.orientation = Qt::Vertical;
        header.position = QStyleOptionHeader::Middle;
        header.text = index.data().toString();
        header.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        header.fontMetrics = option.fontMetrics;
        header.palette = option.palette;
        const QWidget *widget = option.widget;
        // option.widget can be null, and the application style is used then.
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The painter's state is saved and restored around drawControl, so pen, brush or clip
        // changes made by the style do not leak into the cells painted next.
        painter->save();
        style->drawControl(QStyle::CE_Header, &header, painter, widget);
        painter->restore();
    }
};

// Width the widget's text needs in `font`, frame and indicator included.
int neededWidth(const QWidget *widget, const QFont &font) {
    const QFontMetrics metrics(font);
    if (const auto *box = qobject_cast<const QCheckBox *>(widget)) {
        // As QCheckBox::sizeHint measures, in the candidate font.
        QStyleOptionButton option;
        option.initFrom(box);
        option.fontMetrics = metrics;
        option.text = box->text();
        const QStyle *style = box->style();
        // The text size comes from itemTextRect with mnemonics, and sizeFromContents adds the
        // indicator and spacing around it, measured in the candidate font rather than the widget's
        // own.
        const QSize text =
            style->itemTextRect(metrics, QRect(), Qt::TextShowMnemonic, false, box->text()).size();
        return style->sizeFromContents(QStyle::CT_CheckBox, &option, text, box).width();
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget))
        return metrics.horizontalAdvance(button->text()) + 8;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return metrics.horizontalAdvance(label->text());
    // Other widget types report 0, which never exceeds a width, so the fit loops leave them at
    // their first font.
    return 0;
}

} // namespace

// The editor and the scheduler are built from *m_table, so this relies on m_table being declared
// before them, because members are initialised in declaration order.
PresetPage::PresetPage(protocol::CommandSink &sink, std::function<QString()> deviceIdText,
                       settings::SystemData &data, QWidget *parent, Controls controls)
    : QWidget(parent), m_sink(sink), m_deviceIdText(std::move(deviceIdText)), m_data(data),
      m_table(std::make_unique<presets::PresetTable>()),
      m_editor(std::make_unique<presets::PresetEditor>(*m_table)),
      m_scheduler(std::make_unique<presets::Scheduler>(*m_table, m_sink)) {
    // A null device-ID source is replaced by one that gives an empty text, so the scheduler and
    // the Switch button can always call it.
    if (!m_deviceIdText)
        m_deviceIdText = [] { return QString(); };
    m_scheduler->setDeviceIdSource(m_deviceIdText);
    setObjectName(QStringLiteral("PresetPage"));
    // Only the size: the face comes from the tab page, which the language switch sets.
    QFont pageFont;
    pageFont.setPixelSize(kPageFontPixels);
    setFont(pageFont);

    // The default dialogs are real modal QFileDialogs. The filter is taken in the language in
    // force when a dialog opens, not at construction.
    m_openDialog = [this](QWidget *parentWidget) {
        QFileDialog dialog(parentWidget, QString(), QString(),
                           fileFilter(settings::EffectiveLanguage(m_data)));
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(defaultSuffix());
        // An accepted dialog gives its first selected file and a cancelled one gives an empty
        // name, which every caller treats as "do nothing".
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    m_saveDialog = [this](QWidget *parentWidget, const QString &suggested) {
        QFileDialog dialog(parentWidget, QString(), QString(),
                           fileFilter(settings::EffectiveLanguage(m_data)));
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix());
        // The Save command asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!suggested.isEmpty())
            dialog.selectFile(QFileInfo(suggested).absoluteFilePath());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    // Overwriting is what the user asked for by choosing the file: Yes is the default answer.
    m_overwriteQuestion = [](QWidget *parentWidget, const QString &text, const QString &title) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                        parentWidget);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    m_message = [](QWidget *parentWidget, const QString &text, const QString &title) {
        QtMessageBoxes().showMessage(parentWidget, title, text);
    };

    // The answer drives confirmUnsavedChanges; QtMessageBoxes makes Save the default button of
    // this question.
    m_unsavedQuestion = [](QWidget *parentWidget, const QString &text, const QString &title) {
        return QtMessageBoxes().askSaveDiscardCancel(parentWidget, title, text);
    };

    // The table gets the language now, so its texts are right before any control exists.
    m_language = settings::EffectiveLanguage(m_data);
    m_table->setLanguage(m_language);
    // The empty list: row 1 shown, not editing.
    m_editor->Select();
    m_editor->SetPresetEditing(false);
    // With Controls::Now the widgets are built at once; otherwise showEvent builds them on the
    // first show.
    if (controls == Controls::Now)
        ensureControls();
}

void PresetPage::ensureControls() {
    // m_panel marks that the controls exist, so a second call does nothing.
    if (m_panel)
        return;
    // The order matters: the grid and the editor wiring need the widgets, and retranslate also
    // needs the charset menu. After wiring, the table's and the editor's current state is pushed
    // into the widgets, because their earlier signals had no listener.
    createControls();
    createCharsetControls();
    setUpGrid();
    connectEditor();
    retranslate(m_language);
    // What the list and the editor hold by now.
    Label_FileNameModel->setText(m_table->PresetFileName());
    showValues(m_editor->values());
    showEditing(m_editor->editing());
    showMoveStates(m_editor->canMoveUp(), m_editor->canMoveDown());
    syncGridToCurrentRow();
    // A page that has its size already (built when shown or asked for) places the panel now.
    if (testAttribute(Qt::WA_Resized))
        placePanel();
    // Built while the page is being shown: the new controls appear with it.
    if (isVisible())
        m_panel->show();
}

PresetPage::~PresetPage() = default;

QString PresetPage::fileFilter(int language) {
    return settings::MoreLangText(language, settings::MoreText::PresetFileFilter);
}

QString PresetPage::defaultSuffix() {
    return QStringLiteral("ZQM");
}

// All geometry is in the panel's own coordinates; placePanel moves the whole panel later without
// touching these positions.
void PresetPage::createControls() {
    m_panel = place<QWidget>(this, "Panel_Model", 0, 0, kPanelWidth, kPanelHeight);
    QWidget *p = m_panel;

    // The frame first, so that the editor's controls lie above it.
    Bevel3 = place<QFrame>(p, "Bevel3", 355, 282, 332, 134);
    // A sunken frame behind the edit fields of one row; the fields made after it are drawn on top
    // of it.
    Bevel3->setFrameShape(QFrame::Panel);
    Bevel3->setFrameShadow(QFrame::Sunken);

    Label_PresetFName = placeLabel(p, "Label_PresetFName", 9, 11, 104, 20, Qt::AlignRight);
    // An ElidingLabel, so a long path is shortened in the middle while text() keeps the whole
    // name.
    Label_FileNameModel = new ElidingLabel(p);
    Label_FileNameModel->setObjectName(QStringLiteral("Label_FileNameModel"));
    Label_FileNameModel->setGeometry(120, 13, 561, 16);
    Label_FileNameModel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Bold fixed-face font shared by the file-name label and the schedule check box; fitTextsNow
    // rebuilds the same font for the check box before each fit.
    QFont boldFont = FaceFont(kFixedFace, kPageFontPixels);
    boldFont.setBold(true);
    Label_FileNameModel->setFont(boldFont);

    StringGrid1 = place<QTableView>(p, "StringGrid1", 8, 40, 668, 238);

    Button_OpenModel = place<QPushButton>(p, "Button_OpenModel", 8, 318, 113, 25);
    Button_SaveModel = place<QPushButton>(p, "Button_SaveModel", 8, 350, 113, 25);
    Button_Model_Up = place<QPushButton>(p, "Button_Model_Up", 144, 318, 57, 25);
    Button_Model_Down = place<QPushButton>(p, "Button_Model_Down", 144, 350, 57, 25);
    Button_Model_Modify = place<QPushButton>(p, "Button_Model_Modify", 216, 318, 57, 25);
    Button_Model_Update = place<QPushButton>(p, "Button_Model_Update", 216, 350, 57, 25);
    Button_Model_Ins = place<QPushButton>(p, "Button_Model_Ins", 288, 318, 57, 25);
    Button_Model_Del = place<QPushButton>(p, "Button_Model_Del", 288, 350, 57, 25);
    Button_ModelSwitch = place<QPushButton>(p, "Button_ModelSwitch", 216, 382, 129, 25);
    // Auto-default is turned off, so none of these buttons takes the default-button role that
    // Enter would press.
    for (QPushButton *button : {Button_OpenModel, Button_SaveModel, Button_Model_Up,
                                Button_Model_Down, Button_Model_Modify, Button_Model_Update,
                                Button_Model_Ins, Button_Model_Del, Button_ModelSwitch})
        button->setAutoDefault(false);

    CheckBox_AutoSchedule = place<QCheckBox>(p, "CheckBox_AutoSchedule", 13, 387, 204, 17);
    CheckBox_AutoSchedule->setFont(boldFont);
    // The schedule check box's WindowText is forced to black, so palette changes from the style or
    // the page leave its text black.
    QPalette black = CheckBox_AutoSchedule->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    CheckBox_AutoSchedule->setPalette(black);

    Label_ModelName = placeLabel(p, "Label_ModelName", 357, 291, 96, 20, Qt::AlignRight);
    Edit_ModelName = place<QLineEdit>(p, "Edit_ModelName", 456, 288, 222, 24);
    Label_ModelMtrx = placeLabel(p, "Label_ModelMtrx", 357, 317, 96, 20, Qt::AlignRight);
    Edit_ModelMtrx = place<QLineEdit>(p, "Edit_ModelMtrx", 456, 314, 222, 24);
    Label_ModelTimer = placeLabel(p, "Label_ModelTimer", 357, 343, 96, 20, Qt::AlignRight);
    CheckBox_ModelTimer = place<QCheckBox>(p, "CheckBox_ModelTimer", 456, 345, 222, 17);
    using Values = presets::PresetEditorValues;
    // Each number field takes its range and start value from the editor's limits, so the field and
    // the editor agree on what is valid.
    SpinEdit_ModelTimer_Hour = placeNumber(p, "SpinEdit_ModelTimer_Hour", 474, 366, 40,
                                           Values::kHourMin, Values::kHourMax, Values::kHourStart);
    Label_ModelTimer_Hour =
        placeLabel(p, "Label_ModelTimer_Hour", 516, 369, 36, 16, Qt::AlignHCenter);
    SpinEdit_ModelTimer_Minute =
        placeNumber(p, "SpinEdit_ModelTimer_Minute", 556, 366, 40, Values::kMinuteMin,
                    Values::kMinuteMax, Values::kMinuteStart);
    Label_ModelTimer_Minute =
        placeLabel(p, "Label_ModelTimer_Minute", 598, 369, 36, 16, Qt::AlignHCenter);
    CheckBox_ModelLastTime = place<QCheckBox>(p, "CheckBox_ModelLastTime", 456, 392, 144, 17);
    SpinEdit_ModelTimer_Sec =
        placeNumber(p, "SpinEdit_ModelTimer_Sec", 602, 389, 55, Values::kSecondsMin,
                    Values::kSecondsMax, Values::kSecondsStart);
    Label_ModelTimer_Sec =
        placeLabel(p, "Label_ModelTimer_Sec", 659, 392, 26, 16, Qt::AlignHCenter);

    // Open and Save raise util::Error for a file that cannot be read or written: reported here.
    connect(Button_OpenModel, &QPushButton::clicked, this,
            Reported(this, &PresetPage::Button_OpenModelClick));
    connect(Button_SaveModel, &QPushButton::clicked, this,
            Reported(this, &PresetPage::Button_SaveModelClick));
    connect(Button_Model_Up, &QPushButton::clicked, this, &PresetPage::Button_Model_UpClick);
    connect(Button_Model_Down, &QPushButton::clicked, this, &PresetPage::Button_Model_DownClick);
    connect(Button_Model_Modify, &QPushButton::clicked, this,
            &PresetPage::Button_Model_ModifyClick);
    connect(Button_Model_Update, &QPushButton::clicked, this,
            &PresetPage::Button_Model_UpdateClick);
    connect(Button_Model_Ins, &QPushButton::clicked, this, &PresetPage::Button_Model_InsClick);
    connect(Button_Model_Del, &QPushButton::clicked, this, &PresetPage::Button_Model_DelClick);
    connect(Button_ModelSwitch, &QPushButton::clicked, this, &PresetPage::Button_ModelSwitchClick);
    // toggled also fires for a setChecked from code, so setting the box from code starts or stops
    // the schedule too.
    connect(CheckBox_AutoSchedule, &QCheckBox::toggled, this,
            &PresetPage::CheckBox_AutoScheduleClick);
}

void PresetPage::createCharsetControls() {
    // Beside Open: reading the current file again in another character set.
    Button_ReopenCharset = place<QToolButton>(m_panel, "Button_ReopenCharset", 122, 318, 20, 25);
    // An instant-popup arrow button: a click opens the menu at once, and choosing an entry reopens
    // the file.
    Button_ReopenCharset->setArrowType(Qt::DownArrow);
    Button_ReopenCharset->setPopupMode(QToolButton::InstantPopup);
    m_charsetMenu = new QMenu(Button_ReopenCharset);
    m_charsetMenu->setObjectName(QStringLiteral("Menu_ReopenCharset"));
    // Each action carries its charset in data(); retranslate later gives every action its final
    // text, such as the automatic entry for the empty charset.
    for (const QByteArray &charset : reopenCharsets()) {
        QAction *action = m_charsetMenu->addAction(util::CharsetDisplayName(charset));
        action->setData(charset);
    }
    Button_ReopenCharset->setMenu(m_charsetMenu);
    // triggered hands over the chosen action, and its data() names the charset to reopen with.
    connect(m_charsetMenu, &QMenu::triggered, this, &PresetPage::Button_ReopenCharsetClick);

    // Under the grid: what the last load or save has to tell.
    Label_PresetStatus = new ElidingLabel(m_panel);
    Label_PresetStatus->setObjectName(QStringLiteral("Label_PresetStatus"));
    Label_PresetStatus->setGeometry(8, 297, 340, 18);
    Label_PresetStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QList<QByteArray> PresetPage::reopenCharsets() {
    // The empty QByteArray first is the automatic entry. The locale's charset is added at the end
    // only when it is not one of these, so no entry repeats: a UTF-8 locale keeps five entries,
    // and any other locale charset adds a sixth.
    QList<QByteArray> charsets{QByteArray(), "UTF-8", "GB18030", "Big5", "windows-1252"};
    const QByteArray locale = util::LocaleCharset();
    if (!charsets.contains(locale))
        charsets << locale;
    return charsets;
}

void PresetPage::setUpGrid() {
    // The selection model moves its current index while rows are removed or the model is
    // reset; those moves must not select a row. Holding starts before the view's own handlers
    // run (connected before setModel) and ends after them (connected after setModel).
    const auto hold = [this] { ++m_gridSyncDepth; };
    // Holds nest: release only brings the grid back into step once the depth has fallen to zero,
    // because syncGridToCurrentRow returns early while the depth is positive.
    const auto release = [this] {
        --m_gridSyncDepth;
        syncGridToCurrentRow();
    };
    connect(m_table.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_table.get(), &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_table.get(), &QAbstractItemModel::modelAboutToBeReset, this, hold);
    StringGrid1->setModel(m_table.get());
    connect(m_table.get(), &QAbstractItemModel::rowsRemoved, this, release);
    connect(m_table.get(), &QAbstractItemModel::rowsInserted, this, release);
    connect(m_table.get(), &QAbstractItemModel::modelReset, this, release);

    // The model offers its texts as tooltips too; hints go to the status line only.
    StringGrid1->viewport()->installEventFilter(this);
    // The delegate is parented to the grid, which owns and deletes it.
    StringGrid1->setItemDelegate(new NumberColumnDelegate(StringGrid1));
    // The grid is read-only: rows change only through the editor and the buttons.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setTabKeyNavigation(false);
    StringGrid1->setWordWrap(false);
    StringGrid1->setCornerButtonEnabled(false);
    StringGrid1->setShowGrid(true);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setMinimumSectionSize(16);
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView *header = StringGrid1->horizontalHeader();
    header->setFixedHeight(24);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(8);
    // Design widths in pixels of the first four columns, the number column first: 29+211+281+139 =
    // 660, within the grid's 668.
    const int widths[] = {29, 211, 281, 139};
    for (int column = 0; column < 4; ++column)
        header->resizeSection(column, widths[column]);

    // A click or key move in the grid reaches the editor through currentRowChanged. The table's
    // own currentRowChanged comes back through syncGridToCurrentRow, and the depth counter keeps
    // the two from calling each other in turn.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PresetPage::StringGrid1Click);
    connect(m_table.get(), &presets::PresetTable::currentRowChanged, this,
            &PresetPage::syncGridToCurrentRow);
    // The file-name label follows the table's name whenever the table announces a change.
    connect(m_table.get(), &presets::PresetTable::presetFileNameChanged, Label_FileNameModel,
            &QLabel::setText);
}

void PresetPage::connectEditor() {
    using presets::PresetEditor;
    // Editor to page: values, editing state and move-button states arrive by signal. Page to
    // editor: each field sends its change as it happens.
    connect(m_editor.get(), &PresetEditor::valuesChanged, this, &PresetPage::showValues);
    connect(m_editor.get(), &PresetEditor::editingChanged, this, &PresetPage::showEditing);
    connect(m_editor.get(), &PresetEditor::moveStatesChanged, this, &PresetPage::showMoveStates);

    // What the user types goes into the editor at once, so that a select keeps what a field
    // showed where the row's timing gives no value.
    connect(Edit_ModelName, &QLineEdit::textChanged, m_editor.get(), &PresetEditor::setName);
    connect(Edit_ModelMtrx, &QLineEdit::textChanged, m_editor.get(), &PresetEditor::setSwitchText);
    connect(CheckBox_ModelTimer, &QCheckBox::toggled, m_editor.get(), &PresetEditor::setTimeFlag);
    connect(CheckBox_ModelLastTime, &QCheckBox::toggled, m_editor.get(),
            &PresetEditor::setDurationFlag);
    connect(SpinEdit_ModelTimer_Hour, &QSpinBox::valueChanged, m_editor.get(),
            &PresetEditor::setHour);
    connect(SpinEdit_ModelTimer_Minute, &QSpinBox::valueChanged, m_editor.get(),
            &PresetEditor::setMinute);
    connect(SpinEdit_ModelTimer_Sec, &QSpinBox::valueChanged, m_editor.get(),
            &PresetEditor::setSeconds);
}

void PresetPage::showValues(const presets::PresetEditorValues &values) {
    // The fields' signals are blocked while they are filled, so the values shown do not go
    // straight back into the editor's setters.
    const QSignalBlocker b1(Edit_ModelName), b2(Edit_ModelMtrx), b3(CheckBox_ModelTimer),
        b4(CheckBox_ModelLastTime), b5(SpinEdit_ModelTimer_Hour), b6(SpinEdit_ModelTimer_Minute),
        b7(SpinEdit_ModelTimer_Sec);
    // Unchanged texts are left alone so that the cursor stays where the user types.
    if (Edit_ModelName->text() != values.name)
        Edit_ModelName->setText(values.name);
    if (Edit_ModelMtrx->text() != values.switchText)
        Edit_ModelMtrx->setText(values.switchText);
    CheckBox_ModelTimer->setChecked(values.timeFlag);
    CheckBox_ModelLastTime->setChecked(values.durationFlag);
    SpinEdit_ModelTimer_Hour->setValue(values.hour);
    SpinEdit_ModelTimer_Minute->setValue(values.minute);
    SpinEdit_ModelTimer_Sec->setValue(values.seconds);
}

void PresetPage::showEditing(bool on) {
    // While editing, the fields and Update are enabled and Modify is not; otherwise only Modify
    // is, so a row changes only after Modify has been pressed.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             Label_ModelName, Edit_ModelName, Label_ModelMtrx, Edit_ModelMtrx, Label_ModelTimer,
             CheckBox_ModelTimer, SpinEdit_ModelTimer_Hour, Label_ModelTimer_Hour,
             SpinEdit_ModelTimer_Minute, Label_ModelTimer_Minute, CheckBox_ModelLastTime,
             SpinEdit_ModelTimer_Sec, Label_ModelTimer_Sec, Button_Model_Update})
        widget->setEnabled(on);
    Button_Model_Modify->setEnabled(!on);
}

void PresetPage::showMoveStates(bool canMoveUp, bool canMoveDown) {
    Button_Model_Up->setEnabled(canMoveUp);
    Button_Model_Down->setEnabled(canMoveDown);
}

void PresetPage::syncGridToCurrentRow() {
    if (m_gridSyncDepth > 0)
        return;
    // Table rows count from 1 and grid rows from 0: table row 3 is grid row 2.
    const int row = m_table->currentRow() - 1;
    const QModelIndex current = StringGrid1->currentIndex();
    // Nothing is done when that row is already current and selected, so no needless
    // currentRowChanged is raised.
    if (current.isValid() && current.row() == row &&
        StringGrid1->selectionModel()->isRowSelected(row, QModelIndex()))
        return;
    // The current cell's column is kept; with no current cell, the name column is used.
    const int column = current.isValid() ? current.column() : presets::PresetTable::kNameColumn;
    // The depth is raised around setCurrentIndex, so StringGrid1Click, reached through
    // currentRowChanged, ignores this move.
    ++m_gridSyncDepth;
    StringGrid1->selectionModel()->setCurrentIndex(m_table->index(row, column),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    --m_gridSyncDepth;
}

void PresetPage::StringGrid1Click() {
    // Moves made by syncGridToCurrentRow or while rows change are not user choices and are
    // ignored.
    if (m_gridSyncDepth > 0)
        return;
    const QModelIndex current = StringGrid1->currentIndex();
    // Adding 1 turns the grid's row back into the table's 1-based row.
    if (current.isValid())
        m_editor->SelectRow(current.row() + 1);
}

void PresetPage::Button_Model_UpClick() {
    m_editor->MoveUp();
}

void PresetPage::Button_Model_DownClick() {
    m_editor->MoveDown();
}

void PresetPage::Button_Model_ModifyClick() {
    m_editor->Edit();
}

void PresetPage::takeNumberFields() {
    // A number field holding no number (the user emptied it) counts as its minimum.
    using presets::PresetEditor;
    // cleanText is read rather than value(), so the text the field shows is what gets taken, and
    // FieldValue gets the field's own range.
    m_editor->setHour(PresetEditor::FieldValue(SpinEdit_ModelTimer_Hour->cleanText(),
                                               SpinEdit_ModelTimer_Hour->minimum(),
                                               SpinEdit_ModelTimer_Hour->maximum()));
    m_editor->setMinute(PresetEditor::FieldValue(SpinEdit_ModelTimer_Minute->cleanText(),
                                                 SpinEdit_ModelTimer_Minute->minimum(),
                                                 SpinEdit_ModelTimer_Minute->maximum()));
    m_editor->setSeconds(PresetEditor::FieldValue(SpinEdit_ModelTimer_Sec->cleanText(),
                                                  SpinEdit_ModelTimer_Sec->minimum(),
                                                  SpinEdit_ModelTimer_Sec->maximum()));
}

void PresetPage::Button_Model_UpdateClick() {
    takeNumberFields();
    // A row that names a port the switcher does not have is not taken: the editor keeps it
    // for correcting.
    if (!checkSwitchText(m_editor->values().switchText, 0, m_editor->values().name))
        return;
    m_editor->Update();
}

void PresetPage::Button_Model_InsClick() {
    m_editor->Append();
}

void PresetPage::Button_Model_DelClick() {
    m_editor->Delete();
}

void PresetPage::Button_ModelSwitchClick() {
    // The stored row, not the editor: changes not yet updated are not sent.
    const int row = m_table->currentRow();
    const presets::PresetRow preset = m_table->row(row);
    // The event names the preset and its row, and the window is its origin.
    protocol::AuditEvent source;
    source.action = protocol::AuditAction::Preset;
    source.origin = protocol::AuditOrigin::Window;
    source.preset = preset.Name;
    source.row = row;
    const protocol::AuditScope scope(m_sink, source);
    if (const auto outside = presets::SwitchByPreset(preset.Switch, m_deviceIdText(), m_sink)) {
        // A returned pair marks the refusal: the event gets the Refused result and a reason, and
        // is audited before the modal message.
        source.result = protocol::AuditResult::Refused;
        source.reason = QStringLiteral("outside the model");
        m_sink.audit(source);
        showOutside(*outside, row, preset.Name); // nothing was sent
    }
}

std::optional<presets::PairOutsideModel>
PresetPage::pairOutsideModel(const QString &switchText) const {
    int inPorts = 0;
    int outPorts = 0;
    // portCounts reports false when the sink knows no counts.
    if (!m_sink.portCounts(&inPorts, &outPorts))
        return std::nullopt; // no model known: nothing to check against
    // FindPairOutsideModel receives the counts the sink gave, so the check follows whatever model
    // the sink knows now.
    return presets::FindPairOutsideModel(switchText, inPorts, outPorts);
}

// True when the text fits the model or no model is known; otherwise the user gets a message and
// the result is false.
bool PresetPage::checkSwitchText(const QString &switchText, int row, const QString &name) {
    const auto outside = pairOutsideModel(switchText);
    if (outside)
        showOutside(*outside, row, name);
    return !outside;
}

QString PresetPage::outsideText(const presets::PairOutsideModel &pair, int row,
                                const QString &name) const {
    int inPorts = 0;
    int outPorts = 0;
    m_sink.portCounts(&inPorts, &outPorts);
    const int language = settings::EffectiveLanguage(m_data);
    using settings::MoreText;
    const QString reason = presets::PairOutsideModelText(pair, inPorts, outPorts, language);
    // A positive row gives the numbered message with the row and the name passed through
    // util::TrimText. Row 0 gives the shorter message for the edited row, which carries only the
    // reason.
    if (row > 0)
        return settings::MoreLangText(language, MoreText::PresetNotSwitched)
            .arg(row)
            .arg(util::TrimText(name), reason);
    return settings::MoreLangText(language, MoreText::PresetEditOutside).arg(reason);
}

void PresetPage::showOutside(const presets::PairOutsideModel &pair, int row, const QString &name) {
    m_message(this, outsideText(pair, row, name),
              settings::MoreLangText(settings::EffectiveLanguage(m_data),
                                     settings::MoreText::PresetOutsideTitle));
}

// Sender-side connections go away with their object, so each scheduler made by
// setScheduleClockAndTimers is connected again here.
void PresetPage::connectScheduler() {
    connect(m_scheduler.get(), &presets::Scheduler::presetRefused, this,
            [this](int row, const QString &name) { onPresetRefused(row, name); });
}

void PresetPage::onPresetRefused(int row, const QString &name) {
    // The schedule runs unattended: no box waits for a click; the status line tells.
    if (const auto outside = pairOutsideModel(m_table->row(row).Switch)) {
        // The text stays in the status line until the next load or save clears m_refusedText.
        m_refusedText = outsideText(*outside, row, name);
        showStatus();
    }
}

void PresetPage::CheckBox_AutoScheduleClick() {
    m_scheduler->SetScheduleRunning(CheckBox_AutoSchedule->isChecked());
}

void PresetPage::setScheduleClockAndTimers(presets::ScheduleClock &clock,
                                           presets::ScheduleTimer &scheduleTimer,
                                           presets::ScheduleTimer &sequenceTimer) {
    // The old scheduler is stopped before it is replaced. The new one runs only when the check box
    // exists and is ticked, so without controls the schedule stays off.
    m_scheduler->SetScheduleRunning(false);
    m_scheduler =
        std::make_unique<presets::Scheduler>(*m_table, m_sink, clock, scheduleTimer, sequenceTimer);
    m_scheduler->setDeviceIdSource(m_deviceIdText);
    connectScheduler();
    if (CheckBox_AutoSchedule && CheckBox_AutoSchedule->isChecked())
        m_scheduler->SetScheduleRunning(true);
}

void PresetPage::retranslate(int language) {
    // The numbers passed to caption are rows of the language text table, a caption row and then a
    // hint row, with -1 for no hint.
    const auto text = [language](int row) { return settings::LangText(language, row); };
    const auto caption = [&](auto *widget, int row, int hintRow) {
        const QSignalBlocker blocker(widget);
        widget->setText(text(row));
        if (hintRow >= 0)
            widget->setStatusTip(text(hintRow));
    };

    // The language is stored before the panel check, so controls built later take it in
    // ensureControls.
    m_language = language;
    m_table->setLanguage(language);
    if (!m_panel)
        return; // the controls take the texts when they are built
    caption(Label_PresetFName, 92, -1);
    Label_FileNameModel->setStatusTip(text(93));
    StringGrid1->setStatusTip(text(97));
    caption(Button_OpenModel, 98, 99);
    caption(Button_SaveModel, 100, 101);
    caption(Button_Model_Up, 102, 103);
    caption(Button_Model_Down, 104, 105);
    caption(Button_Model_Modify, 106, 107);
    caption(Button_Model_Update, 108, 109);
    caption(Button_Model_Ins, 110, 111);
    caption(Button_Model_Del, 112, 113);
    caption(Button_ModelSwitch, 114, 115);
    caption(CheckBox_AutoSchedule, 116, 117);
    caption(Label_ModelName, 118, -1);
    Edit_ModelName->setStatusTip(text(119));
    caption(Label_ModelMtrx, 120, -1);
    Edit_ModelMtrx->setStatusTip(text(121));
    caption(Label_ModelTimer, 122, -1);
    caption(CheckBox_ModelTimer, 123, 124);
    caption(Label_ModelTimer_Hour, 125, -1);
    caption(Label_ModelTimer_Minute, 126, -1);
    caption(CheckBox_ModelLastTime, 127, 128);
    caption(Label_ModelTimer_Sec, 129, -1);

    using settings::MoreText;
    const QString reopen = settings::MoreLangText(language, MoreText::ReopenWithCharset);
    Button_ReopenCharset->setStatusTip(reopen);
    Button_ReopenCharset->setAccessibleName(reopen);
    m_charsetMenu->setTitle(reopen);
    // The entry for the locale's charset gets the locale label around its display name; the empty
    // charset gets the automatic label; every other entry shows its display name alone.
    const QByteArray locale = util::LocaleCharset();
    for (QAction *action : m_charsetMenu->actions()) {
        const QByteArray charset = action->data().toByteArray();
        if (charset.isEmpty())
            action->setText(settings::MoreLangText(language, MoreText::CharsetAutomatic));
        else if (charset == locale)
            action->setText(settings::MoreLangText(language, MoreText::CharsetLocale)
                                .arg(util::CharsetDisplayName(charset)));
        else
            action->setText(util::CharsetDisplayName(charset));
    }
    // The status line is built in the current language too, so it is set again here.
    showStatus();

    fitTexts();
}

void PresetPage::fitTexts() {
    // Measuring the texts in candidate fonts loads a font for each candidate: a page that is
    // not shown (at start, behind another tab) waits until it is.
    if (!isVisible()) {
        m_fitPending = true;
        return;
    }
    fitTextsNow();
}

void PresetPage::fitTextsNow() {
    // Each text is shrunk in two stages. For example, a text a little too wide at stretch 100
    // tries 96, 92 and so on down to 76. Only if it is still too wide does the pixel size drop one
    // at a time down to kMinFitPixels. A text that fits at once keeps its design font.
    m_fitPending = false;
    const QList<QWidget *> texts = {
        Label_PresetFName,     Button_OpenModel,        Button_SaveModel,
        Button_Model_Up,       Button_Model_Down,       Button_Model_Modify,
        Button_Model_Update,   Button_Model_Ins,        Button_Model_Del,
        Button_ModelSwitch,    CheckBox_AutoSchedule,   Label_ModelName,
        Label_ModelMtrx,       Label_ModelTimer,        CheckBox_ModelTimer,
        Label_ModelTimer_Hour, Label_ModelTimer_Minute, CheckBox_ModelLastTime,
        Label_ModelTimer_Sec};
    for (QWidget *widget : texts) {
        // Start again from the design font each time: the texts and the page's face change.
        if (widget == CheckBox_AutoSchedule) {
            QFont bold = FaceFont(kFixedFace, kPageFontPixels);
            bold.setBold(true);
            widget->setFont(bold);
        } else {
            widget->setFont(QFont()); // the page's font
        }
        QFont fitted = widget->font();
        // The design assumes a narrow face: condense first, then shrink, until the text fits.
        int stretch = QFont::Unstretched;
        while (neededWidth(widget, fitted) > widget->width() && stretch > kMinFitStretch) {
            stretch -= 4;
            fitted.setStretch(stretch);
        }
        while (neededWidth(widget, fitted) > widget->width() && fitted.pixelSize() > kMinFitPixels)
            fitted.setPixelSize(fitted.pixelSize() - 1);
        // The fitted font is set only when it differs from the font just applied, so a text that
        // fits causes no second font change.
        if (fitted != widget->font())
            widget->setFont(fitted);
    }
}

QString PresetPage::presetFileName() const {
    return m_table->PresetFileName();
}

void PresetPage::LoadPresetFile(const QString &fileName, const QByteArray &charset) {
    // The table loads first, so if it throws, the label and the status keep showing the previous
    // file.
    m_table->LoadPresetFile(fileName, charset);
    // Loading the same name again announces no change; the label shows it all the same.
    if (Label_FileNameModel)
        Label_FileNameModel->setText(m_table->PresetFileName());
    // m_saved false makes the status line describe what was read, and a refused-preset note is
    // dropped.
    m_saved = false;
    m_refusedText.clear();
    showStatus();
}

void PresetPage::SavePresetFile(const QString &fileName) {
    // As with loading, a failing save leaves the label and the status as they were.
    m_table->SavePresetFile(fileName);
    if (Label_FileNameModel)
        Label_FileNameModel->setText(m_table->PresetFileName());
    m_saved = true;
    m_refusedText.clear();
    // The charset before and after the save are kept, so statusText can describe the change.
    m_savedFrom = m_table->charsetBeforeSave();
    m_savedTo = m_table->lastSavedCharset();
    showStatus();
}

QString PresetPage::statusText() const {
    const int language = settings::EffectiveLanguage(m_data);
    // Order of the status line: a refused-preset note first, then the charset change of the last
    // save, then what the last read found.
    if (!m_refusedText.isEmpty())
        return m_refusedText;
    if (m_saved)
        return presets::DescribeCharsetChange(m_savedFrom, m_savedTo, language);
    return presets::DescribePresetRead(m_table->lastRead(), language);
}

void PresetPage::showStatus() {
    if (!Label_PresetStatus)
        return; // shown when the controls are built
    const QString text = statusText();
    Label_PresetStatus->setText(text);
    Label_PresetStatus->setStatusTip(text);
}

bool PresetPage::confirmUnsavedChanges() {
    // True lets the caller go on: the list is unmodified, the user discarded, or the save
    // succeeded. Cancel, a cancelled save dialog or a failed save give false.
    if (!m_table->isModified())
        return true;
    const int language = settings::EffectiveLanguage(m_data);
    using settings::MoreText;
    switch (m_unsavedQuestion(this, settings::MoreLangText(language, MoreText::UnsavedPresetsText),
                              settings::MoreLangText(language, MoreText::UnsavedPresetsTitle))) {
    case Unsaved::Discard:
        return true;
    case Unsaved::Cancel:
        return false;
    case Unsaved::Save:
        break;
    }
    // Save as the Save command would, to the current file, or to a file the user picks when
    // the list has none yet; a failure is reported and keeps the list.
    QString fileName = presetFileName();
    if (fileName.isEmpty()) {
        fileName = m_saveDialog(this, QString());
        if (fileName.isEmpty())
            return false;
    }
    // RunReported reports a save error and returns false, so the caller keeps the modified list.
    return RunReported([this, &fileName] { SavePresetFile(fileName); });
}

void PresetPage::reopenWithCharset(const QByteArray &charset) {
    if (!confirmUnsavedChanges())
        return;
    // The current file is loaded again under its own name, now read with `charset`; the empty
    // charset is the automatic entry.
    LoadPresetFile(presetFileName(), charset);
}

void PresetPage::Button_ReopenCharsetClick(QAction *action) {
    reopenWithCharset(action->data().toByteArray());
}

void PresetPage::Button_OpenModelClick() {
    if (!confirmUnsavedChanges())
        return;
    // A load error is not caught here: the connection in createControls wraps this handler in
    // Reported.
    const QString fileName = m_openDialog(this);
    if (!fileName.isEmpty())
        LoadPresetFile(fileName);
}

void PresetPage::saveToCurrentFile() {
    // With no file yet this falls back to the Save dialog; otherwise it writes to the current file
    // without the overwrite question that the Save button asks.
    const QString fileName = presetFileName();
    if (fileName.isEmpty()) {
        Button_SaveModelClick();
        return;
    }
    SavePresetFile(fileName);
}

void PresetPage::Button_SaveModelClick() {
    const QString fileName = m_saveDialog(this, presetFileName());
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName)) {
        // The dialog's own overwrite prompt is off, so this question is the only one, and Yes is
        // its default.
        const int language = settings::EffectiveLanguage(m_data);
        if (!m_overwriteQuestion(this, settings::LangText(language, 135),
                                 settings::LangText(language, 136)))
            return;
    }
    SavePresetFile(fileName);
}

void PresetPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The panel is placed again on every resize of the page.
    placePanel();
}

void PresetPage::placePanel() {
    // Before the controls exist there is no panel to place.
    if (!m_panel)
        return;
    // Centred when the page is larger than the panel, pinned to the top-left when smaller.
    const int w = width();
    const int h = height();
    const int panelWidth = w >= kPanelWidth ? kPanelWidth : w;
    const int panelHeight = h >= kPanelHeight ? kPanelHeight : h;
    // For example, a page 110 pixels wider than kPanelWidth puts the panel 55 pixels in. A page
    // narrower than kPanelWidth gets a panel as wide as the page at x 0.
    m_panel->setGeometry(w >= kPanelWidth ? (w - kPanelWidth) / 2 : 0,
                         h >= kPanelHeight ? (h - kPanelHeight) / 2 : 0, panelWidth, panelHeight);
}

bool PresetPage::eventFilter(QObject *watched, QEvent *event) {
    // Swallowing ToolTip on the grid's viewport stops the model's tooltips; every other event
    // passes on.
    if (event->type() == QEvent::ToolTip && StringGrid1 && watched == StringGrid1->viewport())
        return true;
    return QWidget::eventFilter(watched, event);
}

void PresetPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The first show builds the controls, and a fit deferred while the page was hidden runs now
    // that the texts can be measured.
    ensureControls();
    if (m_fitPending)
        fitTextsNow();
}

void PresetPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A font change on the page, such as the language switch setting the tab's face, redoes the
    // fit; before the controls exist there is nothing to fit.
    if (event->type() == QEvent::FontChange && m_panel)
        fitTexts();
}

} // namespace ui

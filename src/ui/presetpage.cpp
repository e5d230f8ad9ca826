#include "ui/presetpage.h"

#include "protocol/commandsink.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "util/error.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

namespace ui {

namespace {

// Face of the controls whose font does not follow the language (the number fields, the
// file-name label and the schedule check box); the window maps it to an installed family.
const QString kFixedFace = QStringLiteral("MS Sans Serif");
constexpr int kPageFontPixels = 13;
constexpr int kNumberFontPixels = 11;
// Smallest size a text is shrunk to when the installed fonts are wider than the design's.
constexpr int kMinFitPixels = 9;
constexpr int kMinFitStretch = 82;

// A label that shows a long file name with an ellipsis in the middle instead of cutting it off;
// text() keeps the whole name.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QString shown =
            fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                              shown, foregroundRole());
    }
};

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
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QSpinBox *placeNumber(QWidget *parent, const char *name, int left, int top, int width, int minimum,
                      int maximum, int start) {
    auto *spin = place<QSpinBox>(parent, name, left, top, width, 22);
    spin->setRange(minimum, maximum);
    spin->setValue(start);
    spin->setSingleStep(1);
    QFont font(kFixedFace);
    font.setPixelSize(kNumberFontPixels);
    spin->setFont(font);
    return spin;
}

// Width the widget's text needs in `font`, frame and indicator included.
int neededWidth(const QWidget *widget, const QFont &font) {
    const QFontMetrics metrics(font);
    if (const auto *box = qobject_cast<const QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QStyle *style = box->style();
        return style->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box) +
               metrics.horizontalAdvance(box->text()) + 2;
    }
    if (const auto *button = qobject_cast<const QPushButton *>(widget))
        return metrics.horizontalAdvance(button->text()) + 8;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return metrics.horizontalAdvance(label->text());
    return 0;
}

} // namespace

PresetPage::PresetPage(protocol::CommandSink &sink, std::function<QString()> deviceIdText,
                       settings::SystemData &data, QWidget *parent)
    : QWidget(parent), m_sink(sink), m_deviceIdText(std::move(deviceIdText)), m_data(data) {
    setObjectName(QStringLiteral("PresetPage"));
    // Only the size: the face comes from the tab page, which the language switch sets.
    QFont pageFont;
    pageFont.setPixelSize(kPageFontPixels);
    setFont(pageFont);

    m_openDialog = [](QWidget *parentWidget) {
        QFileDialog dialog(parentWidget, QString(), QString(), fileFilter());
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(defaultSuffix());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    m_saveDialog = [](QWidget *parentWidget) {
        QFileDialog dialog(parentWidget, QString(), QString(), fileFilter());
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix());
        // The Save command asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    m_overwriteQuestion = [](QWidget *parentWidget, const QString &text, const QString &title) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                        parentWidget);
        return box.exec() == QMessageBox::Yes;
    };

    createControls();
    retranslate(settings::EffectiveLanguage(m_data));
}

PresetPage::~PresetPage() = default;

QString PresetPage::fileFilter() {
    return QStringLiteral("矩阵切换预案(*.zqm)");
}

QString PresetPage::defaultSuffix() {
    return QStringLiteral("ZQM");
}

void PresetPage::createControls() {
    m_panel = place<QWidget>(this, "Panel_Model", 0, 0, kPanelWidth, kPanelHeight);
    QWidget *p = m_panel;

    // The frame first, so that the editor's controls lie above it.
    Bevel3 = place<QFrame>(p, "Bevel3", 355, 300, 325, 111);
    Bevel3->setFrameShape(QFrame::Panel);
    Bevel3->setFrameShadow(QFrame::Sunken);

    Label_PresetFName = placeLabel(p, "Label_PresetFName", 9, 11, 104, 20, Qt::AlignRight);
    Label_FileNameModel = new ElidingLabel(p);
    Label_FileNameModel->setObjectName(QStringLiteral("Label_FileNameModel"));
    Label_FileNameModel->setGeometry(120, 13, 561, 16);
    Label_FileNameModel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont boldFont(kFixedFace);
    boldFont.setPixelSize(kPageFontPixels);
    boldFont.setBold(true);
    Label_FileNameModel->setFont(boldFont);

    StringGrid1 = place<QTableView>(p, "StringGrid1", 8, 40, 668, 255);

    Button_OpenModel = place<QPushButton>(p, "Button_OpenModel", 8, 318, 113, 25);
    Button_SaveModel = place<QPushButton>(p, "Button_SaveModel", 8, 350, 113, 25);
    Button_Model_Up = place<QPushButton>(p, "Button_Model_Up", 144, 318, 57, 25);
    Button_Model_Down = place<QPushButton>(p, "Button_Model_Down", 144, 350, 57, 25);
    Button_Model_Modify = place<QPushButton>(p, "Button_Model_Modify", 216, 318, 57, 25);
    Button_Model_Update = place<QPushButton>(p, "Button_Model_Update", 216, 350, 57, 25);
    Button_Model_Ins = place<QPushButton>(p, "Button_Model_Ins", 288, 318, 57, 25);
    Button_Model_Del = place<QPushButton>(p, "Button_Model_Del", 288, 350, 57, 25);
    Button_ModelSwitch = place<QPushButton>(p, "Button_ModelSwitch", 216, 382, 129, 25);
    for (QPushButton *button : {Button_OpenModel, Button_SaveModel, Button_Model_Up,
                                Button_Model_Down, Button_Model_Modify, Button_Model_Update,
                                Button_Model_Ins, Button_Model_Del, Button_ModelSwitch})
        button->setAutoDefault(false);

    CheckBox_AutoSchedule = place<QCheckBox>(p, "CheckBox_AutoSchedule", 13, 387, 204, 17);
    CheckBox_AutoSchedule->setFont(boldFont);
    QPalette black = CheckBox_AutoSchedule->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    CheckBox_AutoSchedule->setPalette(black);

    Label_ModelName = placeLabel(p, "Label_ModelName", 360, 312, 92, 20, Qt::AlignRight);
    Edit_ModelName = place<QLineEdit>(p, "Edit_ModelName", 456, 309, 209, 24);
    Label_ModelMtrx = placeLabel(p, "Label_ModelMtrx", 360, 338, 92, 20, Qt::AlignRight);
    Edit_ModelMtrx = place<QLineEdit>(p, "Edit_ModelMtrx", 456, 336, 209, 24);
    Label_ModelTimer = placeLabel(p, "Label_ModelTimer", 360, 366, 92, 20, Qt::AlignRight);
    CheckBox_ModelTimer = place<QCheckBox>(p, "CheckBox_ModelTimer", 456, 366, 89, 17);
    SpinEdit_ModelTimer_Hour = placeNumber(p, "SpinEdit_ModelTimer_Hour", 545, 363, 38, 0, 23, 10);
    Label_ModelTimer_Hour =
        placeLabel(p, "Label_ModelTimer_Hour", 584, 366, 28, 16, Qt::AlignHCenter);
    SpinEdit_ModelTimer_Minute =
        placeNumber(p, "SpinEdit_ModelTimer_Minute", 614, 363, 38, 0, 59, 30);
    Label_ModelTimer_Minute =
        placeLabel(p, "Label_ModelTimer_Minute", 650, 366, 28, 16, Qt::AlignHCenter);
    CheckBox_ModelLastTime = place<QCheckBox>(p, "CheckBox_ModelLastTime", 456, 389, 121, 17);
    SpinEdit_ModelTimer_Sec = placeNumber(p, "SpinEdit_ModelTimer_Sec", 584, 386, 55, 1, 7200, 300);
    Label_ModelTimer_Sec =
        placeLabel(p, "Label_ModelTimer_Sec", 646, 390, 28, 16, Qt::AlignHCenter);

    connect(Button_OpenModel, &QPushButton::clicked, this, &PresetPage::Button_OpenModelClick);
    connect(Button_SaveModel, &QPushButton::clicked, this, &PresetPage::Button_SaveModelClick);
}

void PresetPage::retranslate(int language) {
    const auto text = [language](int row) { return settings::LangText(language, row); };
    const auto caption = [&](auto *widget, int row, int hintRow) {
        const QSignalBlocker blocker(widget);
        widget->setText(text(row));
        if (hintRow >= 0)
            widget->setStatusTip(text(hintRow));
    };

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

    fitTexts();
}

void PresetPage::fitTexts() {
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
        const bool fixedFace = widget == CheckBox_AutoSchedule;
        QFont font = fixedFace ? QFont(kFixedFace) : QFont();
        font.setPixelSize(kPageFontPixels);
        font.setBold(fixedFace);
        widget->setFont(font);
        QFont fitted = widget->font();
        // The design assumes a narrow face: condense first, then shrink, until the text fits.
        int stretch = QFont::Unstretched;
        while (neededWidth(widget, fitted) > widget->width() && stretch > kMinFitStretch) {
            stretch -= 4;
            fitted.setStretch(stretch);
        }
        while (neededWidth(widget, fitted) > widget->width() && fitted.pixelSize() > kMinFitPixels)
            fitted.setPixelSize(fitted.pixelSize() - 1);
        if (fitted != widget->font())
            widget->setFont(fitted);
    }
}

void PresetPage::showFileName() {
    Label_FileNameModel->setText(m_presetFileName);
}

void PresetPage::LoadPresetFile(const QString &fileName) {
    m_presetFileName = fileName;
    showFileName();
}

void PresetPage::SavePresetFile(const QString &fileName) {
    m_presetFileName = fileName;
    showFileName();
}

void PresetPage::Button_OpenModelClick() {
    const QString fileName = m_openDialog(this);
    if (!fileName.isEmpty())
        LoadPresetFile(fileName);
}

void PresetPage::Button_SaveModelClick() {
    const QString fileName = m_saveDialog(this);
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName)) {
        const int language = settings::EffectiveLanguage(m_data);
        if (!m_overwriteQuestion(this, settings::LangText(language, 135),
                                 settings::LangText(language, 136)))
            return;
    }
    SavePresetFile(fileName);
}

void PresetPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Centred when the page is larger than the panel, pinned to the top-left when smaller.
    const int w = width();
    const int h = height();
    const int panelWidth = w >= kPanelWidth ? kPanelWidth : w;
    const int panelHeight = h >= kPanelHeight ? kPanelHeight : h;
    m_panel->setGeometry(w >= kPanelWidth ? (w - kPanelWidth) / 2 : 0,
                         h >= kPanelHeight ? (h - kPanelHeight) / 2 : 0, panelWidth, panelHeight);
}

void PresetPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_panel)
        fitTexts();
}

} // namespace ui

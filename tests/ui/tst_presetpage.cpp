#include "protocol/commandsink.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "ui/presetpage.h"
#include "util/error.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class RecordingSink : public protocol::CommandSink {
public:
    struct Sent {
        QString text;
        bool hexFlag;
    };
    void SendCommand(const QString &text, bool hexFlag) override { sent.append({text, hexFlag}); }
    QList<Sent> sent;
};

// One page with its collaborators; the dialogs answer from the fields below.
struct Fixture {
    Fixture() {
        page.setOpenFileDialog([this](QWidget *) {
            ++openDialogs;
            return openAnswer;
        });
        page.setSaveFileDialog([this](QWidget *) {
            ++saveDialogs;
            return saveAnswer;
        });
        page.setOverwriteQuestion([this](QWidget *, const QString &text, const QString &title) {
            questions.append({text, title});
            return overwriteAnswer;
        });
    }
    template <typename T> T *control(const char *name) {
        T *widget = page.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    RecordingSink sink;
    settings::SystemData data;
    QString deviceId = QStringLiteral("*");
    ui::PresetPage page{sink, [this] { return deviceId; }, data};
    QString openAnswer;
    QString saveAnswer;
    bool overwriteAnswer = false;
    int openDialogs = 0;
    int saveDialogs = 0;
    QList<QPair<QString, QString>> questions;
};

} // namespace

class TestPresetPage : public QObject {
    Q_OBJECT
private slots:
    void controlsSitAtTheirDesignPlaces_data();
    void controlsSitAtTheirDesignPlaces();
    void panelIsCentredOrPinned_data();
    void panelIsCentredOrPinned();
    void textsAndHintsFollowTheLanguage_data();
    void textsAndHintsFollowTheLanguage();
    void everyTextFitsItsControl_data();
    void everyTextFitsItsControl();
};

void TestPresetPage::controlsSitAtTheirDesignPlaces_data() {
    QTest::addColumn<QRect>("geometry");
    const struct {
        const char *name;
        QRect rect;
    } rows[] = {
        {"Label_PresetFName", {9, 11, 104, 20}},
        {"Label_FileNameModel", {120, 13, 561, 16}},
        {"StringGrid1", {8, 40, 668, 255}},
        {"Button_OpenModel", {8, 318, 113, 25}},
        {"Button_SaveModel", {8, 350, 113, 25}},
        {"Button_Model_Up", {144, 318, 57, 25}},
        {"Button_Model_Down", {144, 350, 57, 25}},
        {"Button_Model_Modify", {216, 318, 57, 25}},
        {"Button_Model_Update", {216, 350, 57, 25}},
        {"Button_Model_Ins", {288, 318, 57, 25}},
        {"Button_Model_Del", {288, 350, 57, 25}},
        {"Button_ModelSwitch", {216, 382, 129, 25}},
        {"CheckBox_AutoSchedule", {13, 387, 204, 17}},
        {"Bevel3", {355, 300, 325, 111}},
        {"Label_ModelName", {360, 312, 92, 20}},
        {"Edit_ModelName", {456, 309, 209, 24}},
        {"Label_ModelMtrx", {360, 338, 92, 20}},
        {"Edit_ModelMtrx", {456, 336, 209, 24}},
        {"Label_ModelTimer", {360, 366, 92, 20}},
        {"CheckBox_ModelTimer", {456, 366, 89, 17}},
        {"SpinEdit_ModelTimer_Hour", {545, 363, 38, 22}},
        {"Label_ModelTimer_Hour", {584, 366, 28, 16}},
        {"SpinEdit_ModelTimer_Minute", {614, 363, 38, 22}},
        {"Label_ModelTimer_Minute", {650, 366, 28, 16}},
        {"CheckBox_ModelLastTime", {456, 389, 121, 17}},
        {"SpinEdit_ModelTimer_Sec", {584, 386, 55, 22}},
        {"Label_ModelTimer_Sec", {646, 390, 28, 16}},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.rect;
}

void TestPresetPage::controlsSitAtTheirDesignPlaces() {
    Fixture f;
    QWidget *panel = f.control<QWidget>("Panel_Model");
    QCOMPARE(panel->size(), QSize(690, 420));
    QWidget *widget = f.control<QWidget>(QTest::currentDataTag());
    QCOMPARE(widget->parentWidget(), panel);
    QFETCH(QRect, geometry);
    QCOMPARE(widget->geometry(), geometry);
}

void TestPresetPage::panelIsCentredOrPinned_data() {
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<QRect>("panelGeometry");
    QTest::newRow("larger page") << QSize(800, 500) << QRect(55, 40, 690, 420);
    QTest::newRow("smaller page") << QSize(600, 400) << QRect(0, 0, 600, 400);
    QTest::newRow("exact") << QSize(690, 420) << QRect(0, 0, 690, 420);
}

void TestPresetPage::panelIsCentredOrPinned() {
    QFETCH(QSize, pageSize);
    QFETCH(QRect, panelGeometry);
    Fixture f;
    f.page.resize(pageSize);
    f.page.show();
    QTRY_COMPARE(f.page.panel()->geometry(), panelGeometry);
}

void TestPresetPage::textsAndHintsFollowTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 0;
    QTest::newRow("Chinese Simplified") << 1;
    QTest::newRow("Chinese Traditional") << 2;
}

void TestPresetPage::textsAndHintsFollowTheLanguage() {
    QFETCH(int, language);
    Fixture f;
    // Start from another language so that every text really changes.
    f.page.retranslate((language + 1) % 3);
    f.page.retranslate(language);
    const auto row = [language](int r) { return settings::LangText(language, r); };
    const struct {
        const char *name;
        int textRow;
        int hintRow;
    } rows[] = {
        {"Label_PresetFName", 92, -1},
        {"Label_FileNameModel", -1, 93},
        {"StringGrid1", -1, 97},
        {"Button_OpenModel", 98, 99},
        {"Button_SaveModel", 100, 101},
        {"Button_Model_Up", 102, 103},
        {"Button_Model_Down", 104, 105},
        {"Button_Model_Modify", 106, 107},
        {"Button_Model_Update", 108, 109},
        {"Button_Model_Ins", 110, 111},
        {"Button_Model_Del", 112, 113},
        {"Button_ModelSwitch", 114, 115},
        {"CheckBox_AutoSchedule", 116, 117},
        {"Label_ModelName", 118, -1},
        {"Edit_ModelName", -1, 119},
        {"Label_ModelMtrx", 120, -1},
        {"Edit_ModelMtrx", -1, 121},
        {"Label_ModelTimer", 122, -1},
        {"CheckBox_ModelTimer", 123, 124},
        {"Label_ModelTimer_Hour", 125, -1},
        {"Label_ModelTimer_Minute", 126, -1},
        {"CheckBox_ModelLastTime", 127, 128},
        {"Label_ModelTimer_Sec", 129, -1},
    };
    for (const auto &r : rows) {
        QWidget *widget = f.control<QWidget>(r.name);
        if (r.textRow >= 0)
            QCOMPARE(widget->property("text").toString(), row(r.textRow));
        QCOMPARE(widget->statusTip(), r.hintRow >= 0 ? row(r.hintRow) : QString());
        QVERIFY2(widget->toolTip().isEmpty(), r.name);
    }
    QAbstractItemModel *model = f.control<QTableView>("StringGrid1")->model();
    QVERIFY(model);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString());
    for (int column = 1; column <= 3; ++column)
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), row(93 + column));
}

void TestPresetPage::everyTextFitsItsControl_data() {
    textsAndHintsFollowTheLanguage_data();
}

void TestPresetPage::everyTextFitsItsControl() {
    QFETCH(int, language);
    Fixture f;
    // The window gives the tab page the language's face; the page takes it from its parent.
    QWidget tab;
    QFont face = tab.font();
    if (!settings::LangFont(language).isEmpty())
        face.setFamily(settings::LangFont(language));
    tab.setFont(face);
    f.page.setParent(&tab);
    f.page.retranslate(language);
    for (QWidget *widget : f.page.panel()->findChildren<QWidget *>()) {
        const QString text = widget->property("text").toString();
        if (text.isEmpty() || qobject_cast<QLineEdit *>(widget) ||
            qobject_cast<QAbstractSpinBox *>(widget) || widget->objectName().isEmpty())
            continue;
        int needed = widget->fontMetrics().horizontalAdvance(text);
        if (qobject_cast<QCheckBox *>(widget))
            needed = widget->sizeHint().width();
        else if (qobject_cast<QPushButton *>(widget))
            needed += 6;
        QVERIFY2(needed <= widget->width(), qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4")
                                                           .arg(widget->objectName(), text)
                                                           .arg(needed)
                                                           .arg(widget->width())));
        QVERIFY2(widget->fontMetrics().height() <= widget->height(),
                 qPrintable(widget->objectName()));
    }
}

QTEST_MAIN(TestPresetPage)
#include "tst_presetpage.moc"

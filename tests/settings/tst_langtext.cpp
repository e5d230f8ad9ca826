/*
 * Pins the language table that LangText(language, row) and LangFont(language) serve. It checks the
 * English column row by row and nineteen rows in all three languages. It also checks that exactly
 * the rows listed in kEmptyRows are empty in every column, and that the two Chinese columns keep
 * their own script and are translated. Finally, the out-of-range language indices tried must read
 * the same as language 0. The tables in the anonymous namespace hold the expected texts, and each
 * slot pair turns one table into named data rows, so a failure reports the row number it broke on.
 */
#include "settings/langtext.h"

#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace settings;

namespace {

// One expected English text with its row number spelled out, so a shifted or missing entry fails
// under its own name instead of moving every row after it.
struct EnglishRow {
    int row;
    // UTF-16 literals so the exact characters, including double spaces and trailing blanks, reach
    // QString::fromUtf16 unchanged.
    const char16_t *text;
};

// The English column as the program has always shown it, spaces and misspellings included.
// clang-format off
const EnglishRow kEnglish[] = {
    {0, u"Control"},
    {1, u"BtnSwitch"},
    {2, u"Preset"},
    {3, u"Setup"},
    {4, u"About"},
    {5, u"Matrix Switch"},
    {6, u"Output port:"},
    {7, u"Select Output port number"},
    {8, u"Input port:"},
    {9, u"Select Input port number"},
    {10, u"Command Kind"},
    {11, u"Select matrix command kind"},
    {12, u"Matrix Switch"},
    {13, u"Spec Input/Output port"},
    {14, u"Save/Load Preset"},
    {15, u"Time Poll"},
    {16, u"Multi Switch"},
    {17, u"Port locate"},
    {18, u"Other"},
    {19, u""},
    {20, u""},
    {21, u"Spec Input/Output port"},
    {22, u"Spec Input port"},
    {23, u"Spec Output port"},
    {24, u"Output to all ports"},
    {25, u""},
    {26, u""},
    {27, u""},
    {28, u"Preset"},
    {29, u"Save matrix state to preset"},
    {30, u"Load preset"},
    {31, u""},
    {32, u""},
    {33, u""},
    {34, u"Time Poll"},
    {35, u"Stop Time Poll"},
    {36, u"Set time and start Poll"},
    {37, u"Min"},
    {38, u"Sec"},
    {39, u"Poll port"},
    {40, u"Poll output port"},
    {41, u"Poll Input ports"},
    {42, u""},
    {43, u""},
    {44, u""},
    {45, u"Switch by binary number"},
    {46, u"Enter pair(s) of input and output ports"},
    {47, u"Separate ports with space"},
    {48, u""},
    {49, u""},
    {50, u"Send Command"},
    {51, u"Command:"},
    {52, u"Enter the command string. Refer matrix manual for detail"},
    {53, u""},
    {54, u"Switch mode:"},
    {55, u"Command"},
    {56, u"String:"},
    {57, u"Matrix Command strings"},
    {58, u"HEX code:"},
    {59, u"Maxtrx Command HEX codes"},
    {60, u"Send"},
    {61, u"Send command to Matrix Switcher"},
    {62, u"Commands sent:"},
    {63, u"Command strings sent"},
    {64, u"Clear"},
    {65, u"Clear all sent command strings"},
    {66, u"Data received:"},
    {67, u"Data received"},
    {68, u"Clear"},
    {69, u"Clear all received data"},
    {70, u""},
    {71, u"Locate port"},
    {72, u"Type:"},
    {73, u"Inport"},
    {74, u"Outport"},
    {75, u"Port:"},
    {76, u"Locate to:"},
    {77, u""},
    {78, u"Switch Mode:"},
    {79, u"All"},
    {80, u"Video Only"},
    {81, u"VGA Only"},
    {82, u"Audio Only"},
    {83, u"Select switch mode, it may ALL, Video only , VGA only, Audio only"},
    {84, u"Refresh"},
    {85, u"Get and update switch state from online matrix"},
    {86, u"Input  port  No. "},
    {87, u"Output  port  No."},
    {88, u"Input port No."},
    {89, u"Output port No."},
    {90, u"Hold Right button to drag"},
    {91, u"Click the map to locate button panel directly"},
    {92, u"Preset Filename:"},
    {93, u"Preset file name include directory path"},
    {94, u"Preset name"},
    {95, u"Matrix switch"},
    {96, u"Auto schedule"},
    {97, u"Preset lists"},
    {98, u"Open preset file"},
    {99, u"Open an exist preset file"},
    {100, u"Save preset file"},
    {101, u"Save preset lists to disk"},
    {102, u"Up"},
    {103, u"Move current line up"},
    {104, u"Down"},
    {105, u"Move current line down"},
    {106, u"Edit"},
    {107, u"Edit current preset, and then click \"Update\" when OK"},
    {108, u"Update"},
    {109, u"Complete the edition, update the preset list"},
    {110, u"Append"},
    {111, u"Append a dummy item in the end of preset list, then edit it"},
    {112, u"Delete"},
    {113, u"Delete the current item fom preset list"},
    {114, u"Switch Preset"},
    {115, u"Switch matrix with current preset"},
    {116, u"Start auto schedule"},
    {117, u"Start or Stop the schedule"},
    {118, u"Preset name:"},
    {119, u"Current preset name"},
    {120, u"Matrix switch:"},
    {121, u"The switch ports(Outport Inport) for current preset"},
    {122, u"Auto schedule:"},
    {123, u"Timer switch:"},
    {124, u"Only switch when timer occured"},
    {125, u"Hour"},
    {126, u"Min"},
    {127, u"Cont. Time(Sec)"},
    {128, u"The continue time for current preset, when time up the next preset will be switched"},
    {129, u"Sec"},
    {130, u"Preset:"},
    {131, u"ContT:"},
    {132, u"Timer:"},
    {133, u"//This is Matrix preset file, DON'T modify this file!"},
    {134, u"//Save time: "},
    {135, u"File exists, Overwrite?"},
    {136, u"Warnning"},
    {137, u"Control Mode"},
    {138, u"Directly by RS232"},
    {139, u"Comm Port"},
    {140, u"Select comm port connected to matrix switcher"},
    {141, u"Baud Rate"},
    {142, u"Select Baud rate"},
    {143, u"Server"},
    {144, u"Server for Matrix Control"},
    {145, u"by LAN"},
    {146, u"Matrix Control Server"},
    {147, u"Name or IP Address"},
    {148, u"Matrix Switcher setup"},
    {149, u"ID:"},
    {150, u"ID is an 'A'~'Z' char, indicate the control matrix, '*' is wild char"},
    {151, u"Get"},
    {152, u"Send query command to get matrix ID"},
    {153, u"Set"},
    {154, u"Send set ID command to switcher"},
    {155, u"Model:"},
    {156, u"Select matrix model, such as:VGA-4x2"},
    {157, u"Get"},
    {158, u"Send query command to get matrix model"},
    {159, u"Can't open Comm Port: "},
    {160, u"Error"},
    {161, u"Matrix Controller"},
    {162, u"Ver 4.1.2"},
    {163, u"About infomation"},
    {164, u"This Program is used to control matrix switcher."},
    {165, u""},
    {166, u""},
    {167, u""},
    {168, u""},
    {169, u""},
    {170, u""},
};

// The three texts of one row, compared against columns 0, 1 and 2 at the same index; the English
// text repeats the one in kEnglish, so these rows are checked twice.
struct FixedRow {
    int row;
    const char16_t *english;
    const char16_t *simplified;
    const char16_t *traditional;
};

// Rows whose three texts other parts depend on: preset-file keywords and comments, messages,
// the crosspoint panel's captions and the About page.
const FixedRow kFixed[] = {
    {86, u"Input  port  No. ", u"输　入　端　口　号", u"輸　入　端　口　號"},
    {87, u"Output  port  No.", u"输　出　端　口　号", u"輸　出　端　口　號"},
    {88, u"Input port No.", u"输入端口号", u"輸入端口號"},
    {89, u"Output port No.", u"输出端口号", u"輸出端口號"},
    {90, u"Hold Right button to drag", u"按住右键拖动", u"按住右鍵拖動"},
    {91, u"Click the map to locate button panel directly", u"在地图上点击，可以把矩阵切换按钮快速定位到对应位置", u"在地圖上點擊，可以把矩陣切換按鈕快捷定位到對應位置"},
    {130, u"Preset:", u"预案:", u"預案:"},
    {131, u"ContT:", u"持续时间:", u"持續時間:"},
    {132, u"Timer:", u"定时:", u"定時:"},
    {133, u"//This is Matrix preset file, DON'T modify this file!", u"//这是矩阵的切换模式预案文件，请不要随意修改。", u"//這是矩陣的切換模式預案文檔，請不要隨意修改。"},
    {134, u"//Save time: ", u"//保存时间: ", u"//保存時間: "},
    {135, u"File exists, Overwrite?", u"文件已存在，是否覆盖？", u"文檔已存在，是否覆蓋？"},
    {136, u"Warnning", u"警告", u"警告"},
    {159, u"Can't open Comm Port: ", u"无法打开串口: ", u"無法打開串口："},
    {160, u"Error", u"错误", u"錯誤"},
    {161, u"Matrix Controller", u"矩阵控制程序", u"矩陣控制程式"},
    {162, u"Ver 4.1.2", u"版本：4.1.2", u"版本：4.1.2"},
    {163, u"About infomation", u"软件说明及公司信息", u"軟體說明及公司信息"},
    {164, u"This Program is used to control matrix switcher.", u"本程序是用于控制音视频矩阵、VGA/RGB/DVI/HDMI矩阵的程序。", u"本軟體是用於控制音視頻矩陣、VGA/RGB/DVI/HDMI矩陣的軟體。"},
};
// clang-format on

const int kEmptyRows[] = {19, 20, 25, 26, 27, 31,  32,  33,  42,  43,  44,
                          48, 49, 53, 70, 77, 165, 166, 167, 168, 169, 170};

} // namespace

// Reads only the public functions and constants from settings/langtext.h; nothing here builds or
// changes the table.
class TstLangText : public QObject {
    Q_OBJECT

private slots:
    // One data row per kEnglish entry, named "row N", so QTest reports the failing row number
    // directly.
    void everyEnglishRowMatches_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        for (const EnglishRow &e : kEnglish)
            QTest::addRow("row %d", e.row) << e.row << QString::fromUtf16(e.text);
    }
    void everyEnglishRowMatches() {
        QFETCH(int, row);
        QFETCH(QString, text);
        // Language 0 is the English column, as the fixed rows and the fallback test also assume.
        QCOMPARE(LangText(0, row), text);
    }

    // Same naming scheme as the English data, over the nineteen rows in kFixed only.
    void fixedRowsMatchInAllThreeLanguages_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("traditional");
        for (const FixedRow &f : kFixed)
            QTest::addRow("row %d", f.row)
                << f.row << QString::fromUtf16(f.english) << QString::fromUtf16(f.simplified)
                << QString::fromUtf16(f.traditional);
    }
    void fixedRowsMatchInAllThreeLanguages() {
        QFETCH(int, row);
        QFETCH(QString, english);
        QFETCH(QString, simplified);
        QFETCH(QString, traditional);
        // All three columns are compared at the same row index, so a Chinese text sitting one row
        // off fails here even if its English neighbour is right.
        QCOMPARE(LangText(0, row), english);
        QCOMPARE(LangText(1, row), simplified);
        QCOMPARE(LangText(2, row), traditional);
    }

    // Pins the size and the shape of the table: 171 rows, indices 0 to 170, and kEnglish must have
    // one entry per row.
    void tableHas171RowsWithTextExactlyWhereEnglishHasIt() {
        QCOMPARE(kLangRows, 171);
        QCOMPARE(int(std::size(kEnglish)), kLangRows);
        for (int language = 0; language < kLanguageCount; ++language) {
            // Row kLangRows is one past the end and -1 is before the start; both must read as
            // empty in every language rather than as a neighbouring row.
            QVERIFY(LangText(language, kLangRows).isEmpty());
            QVERIFY(LangText(language, -1).isEmpty());
        }
        // Each row must be empty in every column or in none, exactly as kEmptyRows says. For
        // example, row 19 is empty everywhere, while row 18, "Other", must have text in all
        // languages, so a text added to or dropped from one column alone fails.
        for (int row = 0; row < kLangRows; ++row) {
            // A linear search over the 22 listed rows; kEmptyRows need not be sorted for this.
            const bool empty = std::find(std::begin(kEmptyRows), std::end(kEmptyRows), row) !=
                               std::end(kEmptyRows);
            QVERIFY2(LangText(0, row).isEmpty() == empty, qPrintable(QString::number(row)));
            // Languages from 1 up to kLanguageCount - 1 follow the same rule as English, each
            // reported with its own row and language.
            for (int language = 1; language < kLanguageCount; ++language)
                QVERIFY2(LangText(language, row).isEmpty() == empty,
                         qPrintable(QStringLiteral("row %1 language %2").arg(row).arg(language)));
        }
    }

    // Every row of both Chinese columns is scanned, empty rows included; an empty text passes both
    // checks trivially.
    void chineseColumnsAreTranslatedAndKeepTheirScript() {
        // Characters that exist only in one of the two scripts: a Simplified text must not
        // contain the Traditional form and the other way round.
        const QString traditionalOnly = QStringLiteral("輸預換陣時設發鈕開關態讀編號類詢選擇動");
        // The two strings are checked one character at a time, so their order and pairing do not
        // matter, only membership.
        const QString simplifiedOnly = QStringLiteral("输预换阵时设发钮开关态读编号类询选择动");
        for (int row = 0; row < kLangRows; ++row) {
            const QString english = LangText(0, row);
            const QString simplified = LangText(1, row);
            const QString traditional = LangText(2, row);
            // A Simplified text may not contain any character from the Traditional-only list, and
            // the loop below checks the reverse.
            for (QChar c : traditionalOnly)
                QVERIFY2(!simplified.contains(c), qPrintable(QString::number(row)));
            for (QChar c : simplifiedOnly)
                QVERIFY2(!traditional.contains(c), qPrintable(QString::number(row)));
            // Every text with letters was translated, apart from the model example and names.
            if (english.contains(QRegularExpression(QStringLiteral("[a-z]{3}"))))
                QVERIFY2(simplified != english && traditional != english,
                         qPrintable(QString::number(row)));
        }
    }

    // Rows 102 and 104 ("Up" and "Down") become arrows in both Chinese columns, and language 2 has
    // no font name, so LangFont(2) reads empty.
    void arrowsAndFontsPerLanguage() {
        QCOMPARE(LangText(1, 102), QStringLiteral("↑"));
        QCOMPARE(LangText(2, 102), QStringLiteral("↑"));
        QCOMPARE(LangText(1, 104), QStringLiteral("↓"));
        QCOMPARE(LangText(2, 104), QStringLiteral("↓"));
        QCOMPARE(LangFont(0), QStringLiteral("MS Sans Serif"));
        QCOMPARE(LangFont(1), QStringLiteral("宋体"));
        QVERIFY(LangFont(2).isEmpty());
    }

    void languageOutOfRangeReadsEnglish_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("-1") << -1;
        QTest::newRow("3") << 3;
        QTest::newRow("127") << 127;
        QTest::newRow("-128") << -128;
    }
    // Each out-of-range index must give language 0's text for every row and language 0's font.
    void languageOutOfRangeReadsEnglish() {
        QFETCH(int, language);
        for (int row = 0; row < kLangRows; ++row)
            QCOMPARE(LangText(language, row), LangText(0, row));
        QCOMPARE(LangFont(language), LangFont(0));
    }
};

QTEST_MAIN(TstLangText)
#include "tst_langtext.moc"

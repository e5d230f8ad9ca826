/*
 * Builds the About page at fixed geometry: a navy title label, a version label and a read-only
 * memo. retranslate sets both labels at once but only stages the memo's seven text rows. Those
 * rows reach the memo right away if the page is visible, otherwise on its next show event.
 * WindowCaption joins the product name and text row 161 with an en dash.
 */
#include "aboutpage.h"

#include "fonts.h"
#include "settings/langtext.h"
#include "widgetfactory.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>

namespace ui {

namespace {
constexpr int kTitlePixels = 48;
constexpr int kVersionPixels = 24;
// The memo text comes from text rows 164 to 170.
constexpr int kFirstTextRow = 164;
constexpr int kTextLines = 7;
} // namespace

AboutPage::AboutPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_About"));
    resize(690, 420);

    Label_AboutTitle = MakeLabel(this, "Label_AboutTitle", {0, 40, 665, 65}, Qt::AlignCenter);
    Label_AboutTitle->setFont(FaceFont(QStringLiteral("黑体"), kTitlePixels));
    QPalette palette = Label_AboutTitle->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy
    Label_AboutTitle->setPalette(palette);

    Label_AboutVer = MakeLabel(this, "Label_AboutVer", {40, 120, 577, 33}, Qt::AlignCenter);
    Label_AboutVer->setFont(FaceFont(QStringLiteral("黑体"), kVersionPixels));

    Memo_About = new QPlainTextEdit(this);
    Memo_About->setObjectName(QStringLiteral("Memo_About"));
    Memo_About->setGeometry(48, 176, 593, 209);
    Memo_About->setReadOnly(true);
}

QString WindowCaption(int language) {
    return QString::fromUtf16(kProductName) + QStringLiteral(" \u2013 ") +
           settings::LangText(language, 161);
}

void AboutPage::retranslate(int language) {
    // The window's caption and the menus name the product; so does the page that is about it.
    Label_AboutTitle->setText(QString::fromUtf16(kProductName));
    Label_AboutVer->setText(settings::LangText(language, 161) + QStringLiteral("  ") +
                            settings::LangText(language, 162));
    Memo_About->setStatusTip(settings::LangText(language, 163));
    QStringList lines;
    for (int i = 0; i < kTextLines; ++i)
        lines << settings::LangText(language, kFirstTextRow + i);
    // The rows are joined with newlines, one row per memo line.
    m_pendingText = lines.join(QLatin1Char('\n'));
    m_textPending = true;
    // While the page is hidden, the text stays staged until showEvent.
    if (isVisible())
        ensureText();
}

void AboutPage::ensureText() {
    if (!m_textPending)
        return;
    // The flag is cleared first, so later calls do nothing until retranslate stages new text; the
    // staged copy is then released.
    m_textPending = false;
    Memo_About->setPlainText(m_pendingText);
    m_pendingText.clear();
}

void AboutPage::showEvent(QShowEvent *event) {
    // The memo is filled before the base class handles the show event.
    ensureText();
    QWidget::showEvent(event);
}

} // namespace ui

/*
 * Shows a warning strip of an icon, wrapping selectable text and a setup button, hidden until
 * showText is called. The label's minimum height is kept in step with its width by hand. The
 * banner filters the label's resize events, and fitText sets the height that heightForWidth gives,
 * also right after each showText. Button clicks are forwarded as setupRequested. retranslate
 * replaces only the button's caption; the text itself always comes from the caller.
 */
#include "linkbanner.h"

#include "serialtexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace ui {

LinkBanner::LinkBanner(QWidget *parent)
    : QFrame(parent), Label_LinkIcon(new QLabel(this)), Label_LinkBanner(new QLabel(this)),
      Button_LinkSetup(new QPushButton(this)) {
    setObjectName(QStringLiteral("Banner_Link"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // A warning's colours whatever the style: pale amber, dark text.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xff, 0xf1, 0xc6));
    colours.setColor(QPalette::WindowText, QColor(0x3d, 0x2c, 0x00));
    setPalette(colours);
    setAutoFillBackground(true);

    Label_LinkIcon->setObjectName(QStringLiteral("Label_LinkIcon"));
    // The icon follows the style's small-icon metric, so its size changes with the style rather
    // than being fixed.
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    Label_LinkIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(icon, icon));
    Label_LinkBanner->setObjectName(QStringLiteral("Label_LinkBanner"));
    Label_LinkBanner->setWordWrap(true);
    // The layouts above the pages do not ask heights for widths reliably: the label's height is
    // set for its width instead (fitText).
    QSizePolicy policy = Label_LinkBanner->sizePolicy();
    policy.setHeightForWidth(false);
    Label_LinkBanner->setSizePolicy(policy);
    Label_LinkBanner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so a port name or an error string passed to showText is never read as markup.
    Label_LinkBanner->setTextFormat(Qt::PlainText);
    Button_LinkSetup->setObjectName(QStringLiteral("Button_LinkSetup"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    row->addWidget(Label_LinkIcon, 0, Qt::AlignTop);
    row->addWidget(Label_LinkBanner, 1);
    row->addWidget(Button_LinkSetup, 0, Qt::AlignVCenter);
    // This filter runs fitText on every width change; without it the wrapped text would keep the
    // height of an earlier width.
    Label_LinkBanner->installEventFilter(this);
    connect(Button_LinkSetup, &QPushButton::clicked, this, &LinkBanner::setupRequested);
    // Language index 0 gives the button a caption before any language step calls retranslate.
    retranslate(0);
    hide();
}

void LinkBanner::showText(const QString &text, bool setupButton) {
    // An unchanged text is not set again, so showing the same reason twice causes no relayout of
    // the label.
    if (Label_LinkBanner->text() != text)
        Label_LinkBanner->setText(text);
    Button_LinkSetup->setVisible(setupButton);
    show();
    // The label may not have its final width yet; the resize filter corrects the height once the
    // layout gives it one.
    fitText();
}

bool LinkBanner::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Label_LinkBanner && event->type() == QEvent::Resize)
        fitText();
    return QFrame::eventFilter(watched, event);
}

void LinkBanner::fitText() {
    const int height = Label_LinkBanner->heightForWidth(Label_LinkBanner->width());
    // A non-positive height leaves the minimum as it is, and an equal one is not set again, which
    // avoids another layout pass.
    if (height > 0 && Label_LinkBanner->minimumHeight() != height)
        Label_LinkBanner->setMinimumHeight(height);
}

QString LinkBanner::text() const {
    return Label_LinkBanner->text();
}

void LinkBanner::retranslate(int language) {
    Button_LinkSetup->setText(SerialTextOf(language, SerialText::GoToSetup));
}

} // namespace ui

#include "linkbanner.h"

#include "serialtexts.h"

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
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    Label_LinkIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(icon, icon));
    Label_LinkBanner->setObjectName(QStringLiteral("Label_LinkBanner"));
    Label_LinkBanner->setWordWrap(true);
    Label_LinkBanner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_LinkBanner->setTextFormat(Qt::PlainText);
    Button_LinkSetup->setObjectName(QStringLiteral("Button_LinkSetup"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    row->addWidget(Label_LinkIcon, 0, Qt::AlignTop);
    row->addWidget(Label_LinkBanner, 1);
    row->addWidget(Button_LinkSetup, 0, Qt::AlignVCenter);
    connect(Button_LinkSetup, &QPushButton::clicked, this, &LinkBanner::setupRequested);
    retranslate(0);
    hide();
}

void LinkBanner::showText(const QString &text, bool setupButton) {
    if (Label_LinkBanner->text() != text)
        Label_LinkBanner->setText(text);
    Button_LinkSetup->setVisible(setupButton);
    show();
}

QString LinkBanner::text() const {
    return Label_LinkBanner->text();
}

void LinkBanner::retranslate(int language) {
    Button_LinkSetup->setText(SerialTextOf(language, SerialText::GoToSetup));
}

} // namespace ui

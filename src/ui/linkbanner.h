#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace ui {

/// The strip above the pages that says why nothing reaches the switcher (a port that did not
/// open or went away, a server not reached) and what to do; one strip, its text replaced as
/// things change, hidden while the link is up. Nothing here waits for an answer, so a link that
/// comes and goes never piles anything up.
class LinkBanner : public QFrame {
    Q_OBJECT
public:
    explicit LinkBanner(QWidget *parent = nullptr);

    /// Shows the strip with `text`; `setupButton` shows the button that leads to the Setup page.
    void showText(const QString &text, bool setupButton);
    QString text() const;
    void retranslate(int language);

    QLabel *Label_LinkIcon;
    QLabel *Label_LinkBanner;
    QPushButton *Button_LinkSetup;

signals:
    /// The button was pressed: the Setup page is wanted.
    void setupRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Gives the text the height its lines need at the label's present width.
    void fitText();
};

} // namespace ui

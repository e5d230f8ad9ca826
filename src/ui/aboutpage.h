#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace ui {

/// The About page's 690 x 420 panel (Panel_About): title, version and a read-only text.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    /// Title, version, the text's hint and its seven lines in `language`.
    void retranslate(int language);

    QLabel *Label_AboutTitle;
    QLabel *Label_AboutVer;
    QPlainTextEdit *Memo_About;
};

} // namespace ui

#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace ui {

/// The product's name, the same in every language.
inline constexpr char16_t kProductName[] = u"VuduDoro";

/// The window's caption in `language`: the product's name and what it is ("VuduDoro -
/// Matrix Controller").
QString WindowCaption(int language);

/// The About page's 690 x 420 panel (Panel_About): title, version and a read-only text.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    /// Title (the product's name), what it is with its version, the text's hint and its seven lines
    /// in `language`. While the page is hidden the seven lines wait until it is shown or
    /// ensureText() is called: laying out a text nobody sees costs its glyphs at start.
    void retranslate(int language);

    /// Puts a text still waiting into Memo_About.
    void ensureText();

    QLabel *Label_AboutTitle;
    QLabel *Label_AboutVer;
    QPlainTextEdit *Memo_About;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_pendingText;
    bool m_textPending = false;
};

} // namespace ui

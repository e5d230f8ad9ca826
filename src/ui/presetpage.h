#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/messageboxes.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QToolButton;
class QPushButton;
class QSpinBox;
class QTableView;

namespace protocol {
class CommandSink;
}
namespace settings {
struct SystemData;
}
namespace presets {
class PresetEditor;
class PresetTable;
class ScheduleClock;
class ScheduleTimer;
class Scheduler;
struct PresetEditorValues;
struct PairOutsideModel;
} // namespace presets

namespace ui {

/// The Preset page: the preset list of the current preset file, the editor of its current row,
/// the file, edit, move and switch commands and the check box of the automatic schedule.
///
/// Errors: a preset file that Open or Save cannot read or write is shown as the general error
/// report (ReportError, at the button's handler) and the page stays as it was before the failed
/// operation. LoadPresetFile and SavePresetFile throw util::Error to their caller.
///
/// Dialogs: the open-file dialog, the save-file dialog and the overwrite question are functions
/// that tests replace, so that no test waits on a modal dialog.
class PresetPage : public QWidget {
    Q_OBJECT
public:
    /// Returns the chosen file name, or an empty text when the user cancels.
    using FileDialog = std::function<QString(QWidget *parent)>;
    /// The save dialog: as FileDialog, starting from the name `suggested` (the open file).
    using SaveDialog = std::function<QString(QWidget *parent, const QString &suggested)>;
    /// Shows a message with one OK button (text, title).
    using Message = std::function<void(QWidget *parent, const QString &text, const QString &title)>;
    /// Asks a Yes/No question (text, title); true for Yes.
    using Question =
        std::function<bool(QWidget *parent, const QString &text, const QString &title)>;
    /// The answers to the question about unsaved changes (the window's message boxes give them).
    using Unsaved = MessageBoxes::Unsaved;
    /// Asks Save / Discard / Cancel about unsaved changes (text, title).
    using UnsavedQuestion =
        std::function<Unsaved(QWidget *parent, const QString &text, const QString &title)>;

    static constexpr int kPanelWidth = 690;
    static constexpr int kPanelHeight = 420;

    /// `sink` receives the commands of Switch Preset and of the schedule; `deviceIdText` gives the
    /// device-address field's text at the moment of each switch; `data` gives the language of the
    /// overwrite question. The keywords that Update and Save write follow the language last
    /// given to retranslate (the window sets both together).
    /// When the page builds its controls: at once, or the first time it is shown or
    /// ensureControls() is called (the window's page behind another tab at start). The preset
    /// list, the editor and the schedule exist from the start either way.
    enum class Controls { Now, WhenShown };

    PresetPage(protocol::CommandSink &sink, std::function<QString()> deviceIdText,
               settings::SystemData &data, QWidget *parent = nullptr,
               Controls controls = Controls::Now);
    ~PresetPage() override;

    /// Replaces the list with the presets of `fileName` (a missing file gives one empty row),
    /// makes it the current preset file, selects row 1 and leaves editing. Throws util::Error
    /// when the file exists but cannot be read; nothing changes then.
    void LoadPresetFile(const QString &fileName, const QByteArray &charset = QByteArray());
    /// Writes the whole list to `fileName` and makes it the current preset file. Throws
    /// util::Error when the file cannot be written; the current preset file stays then.
    void SavePresetFile(const QString &fileName);

    /// Sets every text and hint of the page from the language table (the grid's three column
    /// titles included); keeps the current row, the editor and the schedule as they are and runs
    /// no change handler. The texts already in the rows do not change.
    void retranslate(int language);

    /// When the list has changes that are not saved, asks Save / Discard / Cancel; Save writes
    /// the current preset file (an error is reported and counts as Cancel). True when the
    /// caller may go on and drop the list.
    bool confirmUnsavedChanges();
    /// Reads the current preset file again in `charset` (empty: detected), after
    /// confirmUnsavedChanges.
    void reopenWithCharset(const QByteArray &charset);
    /// The character sets of the reopen list: automatic (empty), UTF-8, GB18030, Big5,
    /// windows-1252 and the locale's (when it is none of those).
    static QList<QByteArray> reopenCharsets();
    /// What the page says about the last load or save (character set, unreadable bytes), in the
    /// current language; empty when there is nothing to say.
    QString statusText() const;

    /// The name of the preset file last loaded or saved, exactly as it was passed.
    QString presetFileName() const;
    /// The 690 x 420 panel that holds every control; the page centres it by the window's rule.
    /// Null while the controls are not built (Controls::WhenShown).
    QWidget *panel() const { return m_panel; }
    /// Builds the controls now if they are not there yet, showing the list, the editor's
    /// values and the status as they are.
    void ensureControls();

    /// Replaces the open-file dialog (default: Qt file dialog, preset filter, suffix "ZQM").
    void setOpenFileDialog(FileDialog dialog) { m_openDialog = std::move(dialog); }
    /// Replaces the save-file dialog (default as the open dialog, without its own overwrite check,
    /// starting from the open file's name).
    void setSaveFileDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    /// Replaces the message shown when a preset does not fit the switcher (default: a box).
    void setMessage(Message message) { m_message = std::move(message); }
    /// Replaces the overwrite question (default: a Yes/No message box without icon).
    void setOverwriteQuestion(Question question) { m_overwriteQuestion = std::move(question); }
    /// Replaces the question about unsaved changes (default: a Save/Discard/Cancel message box).
    void setUnsavedQuestion(UnsavedQuestion question) { m_unsavedQuestion = std::move(question); }

    /// Runs the schedule on `clock` and the two timers (not owned) instead of the local clock
    /// and Qt timers; the schedule keeps the state of its check box.
    void setScheduleClockAndTimers(presets::ScheduleClock &clock,
                                   presets::ScheduleTimer &scheduleTimer,
                                   presets::ScheduleTimer &sequenceTimer);

    /// The preset list shown in the grid (the item model of StringGrid1).
    presets::PresetTable &table() { return *m_table; }
    /// The editor of the current row.
    presets::PresetEditor &editor() { return *m_editor; }
    /// The automatic schedule.
    presets::Scheduler &scheduler() { return *m_scheduler; }

    /// The file filter of both file dialogs in `language`, in Qt's form.
    static QString fileFilter(int language);

    /// Ctrl+S: writes the list to the open preset file (no dialog, no question); Save As when
    /// no file is open. A file that cannot be written is reported.
    void saveToCurrentFile();
    /// Whether the switch text fits the switcher the sink knows; false after showing the
    /// message that names the pair that does not fit (`row` 0: the text being edited).
    bool checkSwitchText(const QString &switchText, int row, const QString &name);
    /// The default suffix of both file dialogs.
    static QString defaultSuffix();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void StringGrid1Click();
    void Button_OpenModelClick();
    void Button_SaveModelClick();
    void Button_Model_UpClick();
    void Button_Model_DownClick();
    void Button_Model_ModifyClick();
    void Button_Model_UpdateClick();
    void Button_Model_InsClick();
    void Button_Model_DelClick();
    void Button_ModelSwitchClick();
    void CheckBox_AutoScheduleClick();
    void Button_ReopenCharsetClick(QAction *action);

private:
    void createCharsetControls();
    void showStatus();
    void createControls();
    void setUpGrid();
    void connectEditor();
    void placePanel();
    /// Fits the texts to their controls now if the page is shown, else when it is shown next.
    void fitTexts();
    void fitTextsNow();
    void showValues(const presets::PresetEditorValues &values);
    void showEditing(bool on);
    void showMoveStates(bool canMoveUp, bool canMoveDown);
    void syncGridToCurrentRow();
    void takeNumberFields();
    /// The first pair of `switchText` the switcher the sink knows does not have.
    std::optional<presets::PairOutsideModel> pairOutsideModel(const QString &switchText) const;
    /// What the message says of `pair` (`row` 0: the text being edited).
    QString outsideText(const presets::PairOutsideModel &pair, int row, const QString &name) const;
    void showOutside(const presets::PairOutsideModel &pair, int row, const QString &name);
    /// A scheduled row was refused: the status line says which and why.
    void onPresetRefused(int row, const QString &name);
    void connectScheduler();

    protocol::CommandSink &m_sink;
    std::function<QString()> m_deviceIdText;
    settings::SystemData &m_data;
    std::unique_ptr<presets::PresetTable> m_table;
    std::unique_ptr<presets::PresetEditor> m_editor;
    std::unique_ptr<presets::Scheduler> m_scheduler;
    // Set while the model changes or the page moves the grid itself: the grid's own current
    // row announcements then do not select.
    int m_gridSyncDepth = 0;
    FileDialog m_openDialog;
    SaveDialog m_saveDialog;
    Message m_message;
    Question m_overwriteQuestion;
    UnsavedQuestion m_unsavedQuestion;
    // What the status line tells: how the file was read (until it is saved), or the character
    // set a save changed.
    bool m_saved = false;
    // The last scheduled row refused because it does not fit the switcher (until the next
    // load or save).
    QString m_refusedText;
    QByteArray m_savedFrom;
    QByteArray m_savedTo;

    QWidget *m_panel = nullptr;
    // The language of the texts (given to retranslate before the controls exist).
    int m_language = 0;
    // Texts or fonts changed while the page was hidden: fitted when it is shown.
    bool m_fitPending = false;
    QLabel *Label_PresetFName = nullptr;
    QLabel *Label_FileNameModel = nullptr;
    QTableView *StringGrid1 = nullptr;
    QPushButton *Button_OpenModel = nullptr;
    QPushButton *Button_SaveModel = nullptr;
    QPushButton *Button_Model_Up = nullptr;
    QPushButton *Button_Model_Down = nullptr;
    QPushButton *Button_Model_Modify = nullptr;
    QPushButton *Button_Model_Update = nullptr;
    QPushButton *Button_Model_Ins = nullptr;
    QPushButton *Button_Model_Del = nullptr;
    QPushButton *Button_ModelSwitch = nullptr;
    QCheckBox *CheckBox_AutoSchedule = nullptr;
    QFrame *Bevel3 = nullptr;
    QLabel *Label_ModelName = nullptr;
    QLineEdit *Edit_ModelName = nullptr;
    QLabel *Label_ModelMtrx = nullptr;
    QLineEdit *Edit_ModelMtrx = nullptr;
    QLabel *Label_ModelTimer = nullptr;
    QCheckBox *CheckBox_ModelTimer = nullptr;
    QSpinBox *SpinEdit_ModelTimer_Hour = nullptr;
    QLabel *Label_ModelTimer_Hour = nullptr;
    QSpinBox *SpinEdit_ModelTimer_Minute = nullptr;
    QLabel *Label_ModelTimer_Minute = nullptr;
    QCheckBox *CheckBox_ModelLastTime = nullptr;
    QSpinBox *SpinEdit_ModelTimer_Sec = nullptr;
    QLabel *Label_ModelTimer_Sec = nullptr;
    QToolButton *Button_ReopenCharset = nullptr;
    QMenu *m_charsetMenu = nullptr;
    QLabel *Label_PresetStatus = nullptr;
};

} // namespace ui

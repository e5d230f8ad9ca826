#include "mainwindow.h"

#include "aboutpage.h"
#include "combokeyguard.h"
#include "controlpage.h"
#include "crosspointpage.h"
#include "discovery/serviceadvertiser.h"
#include "fonts.h"
#include "hinttostatus.h"
#include "linkbanner.h"
#include "logfiles.h"
#include "messageboxes.h"
#include "modeldesignation.h"
#include "mqtt/mqttbridge.h"
#include "presetpage.h"
#include "protocol/comportmap.h"
#include "protocol/composer.h"
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "protocol/peerallowlist.h"
#include "protocol/relayserver.h"
#include "protocol/serialdevices.h"
#include "protocol/serialfailure.h"
#include "protocol/timer.h"
#include "qttranslation.h"
#include "radiogroup.h"
#include "readbacksetting.h"
#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "router/routersettings.h"
#include "router/storewatch.h"
#include "serialchooser.h"
#include "serialtexts.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/filevaluestore.h"
#include "settings/friendlyname.h"
#include "settings/langtext.h"
#include "settings/moretexts.h"
#include "settings/settings.h"
#include "setuppage.h"
#include "uitexts.h"
#include "util/encoding.h"
#include "util/textutil.h"
#include "web/accesscode.h"
#include "web/webconfig.h"
#include "web/webremote.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace ui {

namespace {

// The shared allow-list as stored. One that cannot be read (edited by hand) lets no one in, and
// the Setup field shows it as stored, to be corrected.
struct StoredAllowList {
    protocol::PeerAllowList list;
    QString fieldText;
    QString bad; ///< the entry that could not be read; empty when the list reads
};

StoredAllowList LoadStoredAllowList(settings::ValueStore &store) {
    StoredAllowList stored;
    const QString text = router::SharedAllowList::load(store);
    if (stored.list.parse(text, &stored.bad)) {
        stored.bad.clear();
        stored.fieldText = stored.list.toText();
    } else {
        stored.list.refuseAll();
        stored.fieldText = text;
    }
    return stored;
}

constexpr int kLanguagePanelWidth = 208;
constexpr int kLanguagePanelHeight = 24;
constexpr int kStatusWidths[2] = {100, 60};
constexpr int kComPortCount = 8;
constexpr int kBaudRateCount = 3;
constexpr int kMtrxKindBytes = 32;
constexpr int kShortTextBytes = 64;
constexpr int kSetupPageIndex = 3;

const char *const kPresetFileDefault = "VuduDoro.ZQM";
const char *const kSendLogName = "MC_send.log";
const char *const kRecvLogName = "MC_recv.log";
// Added in the sent log file to a command that did not leave (no open port, no server).
const char *const kNotSentMark = "  [not sent]";

QString cutAnsi(const QString &text, int bytes) {
    return util::FromAnsi(util::ToAnsiCut(text, bytes));
}

QWidget *makePage(const char *name) {
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

// The page's content sits on a canvas in a frameless scroll area: the canvas follows the page
// while the page is larger than `minimum` and scrolls when the window is smaller, so no control
// is ever out of reach.
QWidget *scrollingCanvas(QWidget *page, QSize minimum) {
    auto *area = new QScrollArea(page);
    area->setObjectName(page->objectName() + QLatin1String("_Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *canvas = new QWidget;
    canvas->setObjectName(page->objectName() + QLatin1String("_Canvas"));
    canvas->setMinimumSize(minimum);
    area->setWidget(canvas);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    return canvas;
}

// The crosspoint page stays usable down to its strips' and buttons' width.
constexpr QSize kCrosspointMinimum{320, 200};

} // namespace

TForm1::TForm1(settings::Settings &settings, protocol::SerialPort &comm, protocol::TcpClient &tcp,
               MessageBoxes &boxes, const QStringList &arguments, QWidget *parent,
               protocol::TimerFactory *timers)
    : QMainWindow(parent), m_settings(settings), m_data(settings.data()), m_boxes(boxes),
      m_arguments(arguments),
      m_userDataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
      m_session(std::make_unique<session::MatrixSession>(m_data, comm, tcp, nullptr, timers)),
      m_web(&m_session->web()), m_deviceLister(std::make_unique<protocol::QtSerialDeviceLister>()) {
    setObjectName(QStringLiteral("Form1"));
    m_mqtt = new mqtt::MqttService(*m_session, this);
    SetErrorReporter(
        [this](const QString &text) { m_boxes.showMessage(this, windowTitle(), text); });
    buildFrame();
    buildPages();
    connectCore();
    connectPages();
    m_serialChooser = new SerialChooser(*m_setup, settings.store(), *m_deviceLister, timers, this);
    // A device chosen on the Setup page: its COM port is selected (which opens it), or opened
    // again with its new device when it is the selected one already.
    connect(m_serialChooser, &SerialChooser::portMapped, this, [this](int index) {
        if (m_setup->comPortIndex() != index)
            m_setup->setComPortIndex(index);
        else
            OpenComm();
    });
    m_settingsTimer = (timers ? *timers : protocol::QtTimerFactory::instance()).createTimer(this);
    connect(m_settingsTimer, &protocol::Timer::timeout, this, [this] {
        SaveSettings();
        // The traffic logs go to their files as the program runs, so nothing is lost if it
        // ends without its close; a file that cannot be written now keeps its lines for the
        // next try, and the close reports it.
        try {
            writeTrafficLogs();
        } catch (...) {
        }
        m_settingsTimer->start(kSettingsSaveMs);
    });
    // The record's counts are in force until the start applies the stored model; a model that
    // cannot be read then leaves these, the last ones derived, and not the built-in 4 x 2.
    m_session->model().restorePortCounts(m_data.InPorts, m_data.OutPorts);
    // A COM mapping changed by matrixctl while the window runs reaches the open port.
    if (const auto *file = dynamic_cast<const settings::FileValueStore *>(&m_settings.store()))
        setStoreWatch(std::make_unique<router::FileStoreWatch>(file->filePath()));
}

TForm1::~TForm1() {
    SetErrorReporter(nullptr);
    if (m_hints)
        qApp->removeEventFilter(m_hints);
    // The session goes before the pages (QWidget deletes its children last): the focus must
    // leave now, while everything is there, not as the pages go, when a focus-out handler would
    // ask a model already destroyed.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void TForm1::buildFrame() {
    setFont(FaceFont(QStringLiteral("MS Sans Serif"), kPageFontPixels));
    resize(782, 520);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet_VuduDoro = makePage("TabSheet_VuduDoro");
    TabSheet_VuduDoroBtn = makePage("TabSheet_VuduDoroBtn");
    TabSheet_Model = makePage("TabSheet_Model");
    TabSheet_Param = makePage("TabSheet_Param");
    TabSheet_About = makePage("TabSheet_About");
    // The pages get the face of the stored language before their controls exist: the start's
    // language step then finds it in place, instead of walking every control for a new font.
    // (A language without a face of its own keeps the one shown before, the design face.)
    // The tab titles likewise: set while the window is hidden they cost no tab-bar layout, and
    // the language step then finds them in place.
    const int startLanguage = settings::EffectiveLanguage(m_data);
    const QString startFace = settings::LangFont(startLanguage);
    for (QWidget *page : {TabSheet_VuduDoro, TabSheet_VuduDoroBtn, TabSheet_Model, TabSheet_Param,
                          TabSheet_About}) {
        PageControl1->addTab(page, settings::LangText(startLanguage, PageControl1->count()));
        SetFace(page, startFace.isEmpty() ? QStringLiteral("MS Sans Serif") : startFace);
    }
    // The link banner above the pages; hidden, it takes no room.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel_Central"));
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Banner_Link = new LinkBanner(central);
    column->addWidget(Banner_Link);
    column->addWidget(PageControl1, 1);
    setCentralWidget(central);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusLine"));
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusLine_Panel%1").arg(i));
        panel->setAlignment(i < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        panel->setFrameStyle(QFrame::Panel | (i == 0 ? QFrame::Raised : QFrame::Sunken));
        // Panels 0 and 1 keep their widths; the hint panel takes the rest (400 at the design
        // size) and may shrink with the window.
        if (i < 2)
            panel->setFixedWidth(kStatusWidths[i]);
        else // a long hint is cut at the window's edge, it never widens the window
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bar->addWidget(panel, i == 2 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
    setStatusBar(bar);

    Panel_Language = new QWidget(this);
    Panel_Language->setObjectName(QStringLiteral("Panel_Language"));
    Panel_Language->resize(kLanguagePanelWidth, kLanguagePanelHeight);
    auto *row = new QHBoxLayout(Panel_Language);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto *caption = new QLabel(QStringLiteral("Language: "), Panel_Language);
    caption->setObjectName(QStringLiteral("Label_Language"));
    ComboBox_Language = new QComboBox(Panel_Language);
    ComboBox_Language->setObjectName(QStringLiteral("ComboBox_Language"));
    ComboBox_Language->addItems({QStringLiteral("English"), QStringLiteral("Chinese Simplified"),
                                 QStringLiteral("Chinese Traditional")});
    row->addWidget(caption);
    row->addWidget(ComboBox_Language, 1);
    // Out of the pages' Tab path, and deaf to stray arrows and wheel turns: a language is
    // chosen on purpose, from the open list. Alt+L opens it from the keyboard.
    ComboBox_Language->setFocusPolicy(Qt::ClickFocus);
    GuardAgainstStrayChanges(ComboBox_Language);
    auto *languageKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_L), this);
    connect(languageKey, &QShortcut::activated, ComboBox_Language, [box = ComboBox_Language] {
        box->setFocus(Qt::ShortcutFocusReason);
        box->showPopup();
    });
    // In the corner of the tab row: the tabs end where the box begins (they scroll when the
    // window is too narrow for both), so the box never covers a tab.
    PageControl1->setCornerWidget(Panel_Language, Qt::TopRightCorner);
}

void TForm1::buildPages() {
    protocol::Dispatcher &dispatcher = m_session->dispatcher();
    const QSize panelSize(kPanelWidth, kPanelHeight);
    // The start chooses no command kind: the kinds' groups are made when one is first chosen.
    m_control = new ControlPage(scrollingCanvas(TabSheet_VuduDoro, panelSize),
                                ControlPage::KindGroups::WhenChosen);

    // The crosspoint and preset pages fill their canvases.
    QWidget *crosspointCanvas = scrollingCanvas(TabSheet_VuduDoroBtn, kCrosspointMinimum);
    m_crosspoint = new CrosspointPage(m_session->model(), dispatcher, m_data, crosspointCanvas);
    m_crosspoint->installEventFilter(this);
    // Behind another tab at start (the stored page may be this one: then it builds on show).
    m_crosspoint->buildWhenShown();
    auto *crosspointLayout = new QHBoxLayout(crosspointCanvas);
    crosspointLayout->setContentsMargins(0, 0, 0, 0);
    crosspointLayout->addWidget(m_crosspoint);

    // Behind another tab at start: its controls are built when it is first shown or looked up.
    m_setup = new SetupPage(
        scrollingCanvas(TabSheet_Param, QSize(SetupPage::kPanelWidth, SetupPage::kPanelHeight)),
        SetupPage::Controls::WhenShown);
    QWidget *presetCanvas = scrollingCanvas(TabSheet_Model, panelSize);
    // The preset page is behind another tab at start (unless stored as the active page): its
    // controls are built the first time it is shown or asked for.
    m_preset = new PresetPage(
        dispatcher, [this] { return m_setup->deviceIdText(); }, m_data, presetCanvas,
        PresetPage::Controls::WhenShown);
    m_preset->setOverwriteQuestion(
        [this](QWidget *parent, const QString &text, const QString &title) {
            // Overwriting is what the user asked for by choosing the file.
            return m_boxes.askYesNo(parent, title, text, MessageBoxes::Answer::Yes);
        });
    m_preset->setUnsavedQuestion(
        [this](QWidget *parent, const QString &text, const QString &title) {
            return m_boxes.askSaveDiscardCancel(parent, title, text);
        });
    auto *presetLayout = new QHBoxLayout(presetCanvas);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    presetLayout->addWidget(m_preset);

    m_about = new AboutPage(scrollingCanvas(TabSheet_About, panelSize));
    for (QWidget *panel : {static_cast<QWidget *>(m_control), static_cast<QWidget *>(m_setup),
                           static_cast<QWidget *>(m_about)})
        panel->parentWidget()->installEventFilter(this);

    // Tab lands on the checked option of every option set, not on its first button.
    LandTabOnCheckedOption(this);
}

ControlPage *TForm1::controlPage() const {
    m_control->ensureKindGroups();
    return m_control;
}

PresetPage *TForm1::presetPage() const {
    m_preset->ensureControls();
    return m_preset;
}

SetupPage *TForm1::setupPage() const {
    m_setup->ensureControls();
    return m_setup;
}

CrosspointPage *TForm1::crosspointPage() const {
    m_crosspoint->ensureBuilt();
    return m_crosspoint;
}

AboutPage *TForm1::aboutPage() const {
    m_about->ensureText();
    return m_about;
}

QWidget *TForm1::presetPanel() const {
    return m_preset->panel();
}

void TForm1::connectCore() {
    protocol::MatrixModel &model = m_session->model();
    protocol::TrafficLog &log = m_session->log();
    protocol::Dispatcher &dispatcher = m_session->dispatcher();

    connect(&log, &protocol::TrafficLog::sentAppended, this, [this, &log](const QString &line) {
        m_sendLogFile.add(log.lastSentDelivered() ? line : line + QLatin1String(kNotSentMark),
                          m_logClock());
    });
    connect(&log, &protocol::TrafficLog::receivedAppended, this,
            [this](const QString &line) { m_recvLogFile.add(line, m_logClock()); });
    connect(&model, &protocol::MatrixModel::mtrxKindChanged, this, [this](const QString &text) {
        setStatusText(0, text);
        // A model reply changes the model box as if the text had been typed there.
        if (m_setup->mtrxKindText() != text)
            m_setup->setMtrxKindText(text);
    });
    connect(&model, &protocol::MatrixModel::portCountsChanged, this, [this](int in, int out) {
        m_data.InPorts = in;
        m_data.OutPorts = out;
        m_control->setPortCounts(in, out); // the crosspoint page rebuilds itself
    });
    connect(&model, &protocol::MatrixModel::deviceIdChanged, this, [this](const QString &text) {
        if (m_setup->deviceIdText() != text)
            m_setup->setDeviceIdText(text, true);
    });

    // A command that did not leave (no open port, the server not reached): the sent list says so.
    connect(&log, &protocol::TrafficLog::sentAppended, this, [this](const QString &line) {
        const bool unsent = !m_session->log().lastSentDelivered();
        m_control->appendSent(line,
                              unsent ? UiTextOf(m_data.Language, UiText::NotSent) : QString());
    });
    connect(&log, &protocol::TrafficLog::receivedAppended, m_control, &ControlPage::appendReceived);
    connect(&log, &protocol::TrafficLog::sentCleared, m_control, &ControlPage::clearSent);
    connect(&log, &protocol::TrafficLog::receivedCleared, m_control, &ControlPage::clearReceived);

    // The link, wherever commands go: said in the status bar, never in a box per loss (a port
    // or server that comes and goes would stack them up).
    connect(&model, &protocol::MatrixModel::linkChanged, this, &TForm1::onLinkChanged);
    // A port that does not open or goes away is said in the one banner above the pages, with
    // its reason, never in a box: a flaky link would pile boxes up.
    connect(&dispatcher, &protocol::Dispatcher::commOpenFailed, this, &TForm1::updateLinkBanner);
    connect(&dispatcher, &protocol::Dispatcher::portLost, this, &TForm1::updateLinkBanner);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::updateLinkBanner);
    connect(Banner_Link, &LinkBanner::setupRequested, this,
            [this] { PageControl1->setCurrentIndex(kSetupPageIndex); });
    connect(m_session.get(), &session::MatrixSession::errorRaised, this, &ReportError);
}

void TForm1::connectPages() {
    connect(ComboBox_Language, &QComboBox::currentIndexChanged, this,
            &TForm1::ComboBox_LanguageChange);
    connect(m_crosspoint, &CrosspointPage::statusTextChanged, this, &TForm1::showHint);
    m_crosspoint->attachRouter(&m_session->locks(), &m_session->takeMode());

    // Ctrl+S on any page: the preset list to its open file, as editors save their document.
    auto *savePresets = new QShortcut(QKeySequence::Save, this);
    savePresets->setObjectName(QStringLiteral("Shortcut_SavePresets"));
    connect(savePresets, &QShortcut::activated, this,
            Reported([this] { m_preset->saveToCurrentFile(); }));

    connect(m_control, &ControlPage::sendRequested, this, &TForm1::Button_SendClick);
    connect(m_control, &ControlPage::clearSentRequested, this, &TForm1::Button_ClearSendClick);
    connect(m_control, &ControlPage::clearReceivedRequested, this, &TForm1::Button_ClearRecvClick);

    connect(m_setup, &SetupPage::serialModeChosen, this, &TForm1::RadioButton_RS232Click);
    connect(m_setup, &SetupPage::networkModeChosen, this, &TForm1::RadioButton_LANClick);
    connect(m_setup, &SetupPage::comPortChanged, this, [this](int index) {
        if (index >= 0)
            m_serialChooser->markChosen();
    });
    connect(m_setup, &SetupPage::comPortChanged, this, &TForm1::OpenComm);
    connect(m_setup, &SetupPage::baudRateChanged, this, &TForm1::OpenComm);
    connect(m_setup, &SetupPage::useAsServerClicked, this, &TForm1::CheckBox_UseAsServerClick);
    connect(m_setup, &SetupPage::webRemoteClicked, this, &TForm1::CheckBox_WebRemoteClick);
    connect(m_setup, &SetupPage::serialModeChosen, this, &TForm1::updateWebConnection);
    connect(m_setup, &SetupPage::networkModeChosen, this, &TForm1::updateWebConnection);
    connect(m_setup, &SetupPage::webPortChanged, this, &TForm1::SpinEdit_WebPortChange);
    connect(m_setup, &SetupPage::webReadOnlyClicked, this, &TForm1::CheckBox_WebReadOnlyClick);
    connect(m_setup, &SetupPage::webCodeEntered, this, &TForm1::Edit_WebCodeEntered);
    connect(m_setup, &SetupPage::serverNameChanged, this, &TForm1::Edit_ServerNameChange);
    connect(m_setup, &SetupPage::deviceIdChanged, this, &TForm1::ComboBox_IDChange);
    connect(m_setup, &SetupPage::mtrxKindChanged, this, &TForm1::ComboBox_MtrxKindChange);
    connect(m_setup, &SetupPage::mtrxKindEditingFinished, this, &TForm1::ComboBox_MtrxKindExit);
    connect(m_setup, &SetupPage::getIdClicked, this, &TForm1::Button_GetIDClick);
    connect(m_setup, &SetupPage::setIdClicked, this, &TForm1::Button_SetIDClick);
    connect(m_setup, &SetupPage::getMtrxKindClicked, this, &TForm1::Button_GetMtrxKindClick);
    connect(m_setup, &SetupPage::readBackSecondsChanged, this, &TForm1::SpinEdit_ReadBackChange);
}

void TForm1::FormCreate() {
    const settings::SystemData &d = m_data;

    // 1-2. Port names (working directory) and button pictures (program directory).
    RunReported([this] {
        m_crosspoint->LoadPortNames(QStringLiteral("PortName-In.txt"),
                                    QStringLiteral("PortName-Out.txt"));
        m_crosspoint->loadPictures(m_settings.AppDir());
        // The user's own pictures win: an installed program's folder is not the user's to
        // change.
        m_crosspoint->loadPictures(m_userDataFolder);
    });

    // 3-4. Place and show the window; from here on every message is shown over it.
    move(d.WinLeft, d.WinTop);
    resize(d.WinWidth, d.WinHeight);
    show();
    // The stored size is the outer one; the frame is known only once the window is shown, and
    // under some window managers only later still. Until it is known the size waits, so a
    // window never grows by its frame from one run to the next.
    m_pendingOuterSize = QSize(d.WinWidth, d.WinHeight);
    fitOuterSize();

    // 5. The layout rule once, without rebuilding the crosspoint panel.
    FormResize();

    // 6. Baud rate: restoring the selection opens no port.
    m_setup->setBaudRateIndex(d.BaudRateIndex < 0 ? -1
                                                  : std::min(d.BaudRateIndex, kBaudRateCount - 1));

    // 7. Active page. Qt always shows one page: an index out of range shows the first.
    PageControl1->setCurrentIndex(d.ActivePage >= 0 && d.ActivePage < kPageCount ? d.ActivePage
                                                                                 : 0);

    // 8. The matrix-switch fields.
    m_control->setSwitchOutput(d.SwitchOutput);
    m_control->setSwitchInput(d.SwitchInput);

    // 9. Control mode: the serial button is selected until here.
    if (!d.UseRS232)
        RunReported([this] { m_setup->chooseNetworkMode(); });

    // 10. COM port: a change of selection opens the port in serial mode. A port the user never
    // chose is not selected: serial mode then waits for a choice instead of opening a default.
    RunReported([this, &d] {
        if (d.ComPortIndex >= 0 && m_serialChooser->portChosen(d.UseRS232))
            m_setup->setComPortIndex(std::min(d.ComPortIndex, kComPortCount - 1));
    });

    // 11. The model, applied as stored (a stored text that cannot be read is reported).
    m_setup->setMtrxKindText(d.MtrxKind);
    RunReported([this, &d] { m_session->model().ApplyMtrxKind(d.MtrxKind); });

    // 12. Server address: trimmed into the settings and made the client's remote host.
    m_setup->setServerName(d.ServerName);
    RunReported([this] { Edit_ServerNameChange(); });

    // 13. Relay server box and state.
    m_setup->setUseAsServer(d.UseAsServer);
    RunReported([this] { UpdateServerState(); });

    // 13a. Router control server for button panels: locks, unique ID and settings as stored
    // beside the record; off unless stored on.
    RunReported([this] { startRouterServer(); });

    // 14. Serial controls by the stored mode.
    m_setup->EnableSerialControls(d.UseRS232);

    // 15. Device address.
    m_setup->setDeviceIdText(d.DeviceID ? QString(QChar(d.DeviceID)) : QString());
    RunReported([this] { ComboBox_IDChange(); });

    // 16. The free command.
    m_control->setOtherCmd(d.OtherCmd);

    // 17. Language: a damaged stored index falls back to English.
    {
        const QSignalBlocker blocker(ComboBox_Language);
        ComboBox_Language->setCurrentIndex(settings::EffectiveLanguage(d));
    }
    RunReported([this] { ComboBox_LanguageChange(); });

    // 18. The preset file of the first parameter, or the default one in the working directory.
    const QString presetFile =
        m_arguments.isEmpty() ? QString::fromLatin1(kPresetFileDefault) : m_arguments.first();
    RunReported([this, &presetFile] { m_preset->LoadPresetFile(presetFile); });

    // A settings file that could not be read was set aside when the settings were loaded.
    for (const settings::StoreNotice &notice : settings::TakeStoreNotices()) {
        m_boxes.showMessage(this, windowTitle(),
                            settings::MoreLangText(settings::EffectiveLanguage(d),
                                                   settings::MoreText::SettingsSetAside)
                                .arg(QDir::toNativeSeparators(notice.path),
                                     QDir::toNativeSeparators(notice.setAsidePath)));
    }

    // The web remote, off unless it was left on (it needs the port names and presets above).
    {
        const web::WebConfig config = web::LoadWebConfig(m_settings.store());
        m_setup->setWebRemote(config.enabled);
        m_setup->setWebPort(config.port);
        m_setup->setWebReadOnly(config.readOnlyWithoutCode);
        m_setup->setWebCodeStored(!config.codeHash.isEmpty());
        m_web->setPresetTable(&m_preset->table());
        m_web->setOutputLocks(&m_session->locks());
        m_web->setTakeMode(&m_session->takeMode());
        // A code shorter than today's minimum still opens the pages; its operator is told.
        connect(m_web, &web::WebRemote::shortCodeUsed, this,
                [this] { setStatusText(2, UiTextOf(m_data.Language, UiText::WebCodeShort)); });
        if (config.enabled)
            UpdateWebRemote();
    }

    // The building's MQTT broker, off unless it was left on (it names the ports and presets
    // above).
    {
        m_mqtt->setPresetTable(&m_preset->table());
        m_mqtt->setSoftwareVersion(QStringLiteral(VUDUDORO_VERSION));
        connect(
            m_mqtt, &mqtt::MqttService::connectionChanged, this,
            [this](bool connected, const QString &reason) { showMqttState(connected, reason); });
        connect(m_setup, &SetupPage::mqttEdited, this, [this](const mqtt::MqttSettings &wanted) {
            mqtt::SaveMqttSettings(m_settings.store(), wanted);
            UpdateMqtt();
        });
        connect(m_setup, &SetupPage::mqttPasswordEntered, this, [this](const QString &password) {
            const QString failure = mqtt::SaveMqttPassword(password, m_mqttPasswordPath);
            m_setup->setMqttPasswordStored(!mqtt::LoadMqttPassword(m_mqttPasswordPath).isEmpty());
            if (!failure.isEmpty()) {
                m_setup->setMqttState(
                    UiTextOf(m_data.Language, UiText::MqttNotConnected).arg(failure));
                return;
            }
            UpdateMqtt();
        });
        // The name on the network, beside it: stored, or the default that follows the model.
        const auto showName = [this] {
            m_setup->setFriendlyName(settings::FriendlyName::load(m_settings.store()),
                                     m_session->friendlyName());
        };
        m_session->setFriendlyName(settings::FriendlyName::load(m_settings.store()));
        showName();
        connect(&m_session->model(), &protocol::MatrixModel::mtrxKindChanged, this, showName);
        connect(m_setup, &SetupPage::friendlyNameEdited, this, [this](const QString &name) {
            settings::FriendlyName::save(m_settings.store(), name);
            m_session->setFriendlyName(name);
            m_setup->setFriendlyName(name, m_session->friendlyName());
        });
        const mqtt::MqttSettings stored = mqtt::LoadMqttSettings(m_settings.store());
        m_setup->setMqtt(stored);
        m_setup->setMqttPasswordStored(!mqtt::LoadMqttPassword(m_mqttPasswordPath).isEmpty());
        UpdateMqtt();
    }

    // The routing read-back period as stored (off unless set).
    {
        const int seconds = ReadBackSetting::load(m_settings.store());
        m_setup->setReadBackSeconds(seconds);
        m_session->readBack().setPollSeconds(seconds);
    }

    // 19. Hints go to status panel 2 from now on.
    if (!m_hints) {
        m_hints = new HintToStatus(this);
        connect(m_hints, &HintToStatus::hintChanged, this, &TForm1::showHint);
        qApp->installEventFilter(m_hints);
    }
    m_created = true;
    // What the start restored is the stored record; from now on every change is stored soon.
    m_storedImage = m_data.image();
    m_settingsTimer->start(kSettingsSaveMs);

    // The link as the start left it (a port that did not open is said already; none chosen
    // is said here).
    onLinkChanged(m_session->model().linkUp());
    updateLinkBanner();
    // The panel shows the switcher's routing, not the last run's: in serial mode the opened port
    // asks for it; the server is asked here.
    if (!m_data.UseRS232)
        m_session->readBack().request();
}

bool TForm1::FormClose() {
    SaveSettings(true);
    return RunReported([this] { writeTrafficLogs(); });
}

bool TForm1::SaveOnEnd() {
    SaveSettings(true);
    try {
        writeTrafficLogs();
        return true;
    } catch (...) {
        qWarning("%s", qUtf8Printable(CurrentErrorText()));
        return false;
    }
}

void TForm1::writeTrafficLogs() {
    if (!m_sendLogFile.hasPending() && !m_recvLogFile.hasPending())
        return;
    const QString folder = logFolder();
    m_sendLogFile.flush(folder + QLatin1String(kSendLogName));
    m_recvLogFile.flush(folder + QLatin1String(kRecvLogName));
}

void TForm1::SaveSettings(bool force) {
    if (!force && !m_created)
        return; // the pages do not yet show the stored record
    settings::SystemData &d = m_data;
    // While the stored outer size waits for the frame, the window's size is not yet the user's.
    if (force || !m_pendingOuterSize.isValid()) {
        const QRect frame = frameGeometry();
        d.WinLeft = frame.left();
        d.WinTop = frame.top();
        d.WinWidth = frame.width();
        d.WinHeight = frame.height();
    }
    // No port chosen yet: the record keeps its default for matrixctl.
    if (m_setup->comPortIndex() >= 0)
        d.ComPortIndex = m_setup->comPortIndex();
    d.BaudRateIndex = m_setup->baudRateIndex();
    d.ActivePage = static_cast<qint8>(PageControl1->currentIndex());
    d.SwitchOutput = m_control->switchOutput();
    d.SwitchInput = m_control->switchInput();
    // An empty address box keeps the previous address character.
    const QString id = m_setup->deviceIdText();
    if (!id.isEmpty())
        d.DeviceID = id.at(0).unicode();
    // The model in force, not a half-typed text still in the box.
    d.MtrxKind = cutAnsi(m_session->model().mtrxKind(), kMtrxKindBytes);
    d.OtherCmd = cutAnsi(m_control->otherCmd(), kShortTextBytes);
    d.ServerName = cutAnsi(m_setup->serverName(), kShortTextBytes);
    d.CmdKindIndex = m_control->cmdKind();
    // Compared as stored: a write only when something the store keeps has changed.
    const QByteArray image = d.image();
    if (!force && image == m_storedImage)
        return;
    m_settings.SaveSystemData();
    m_storedImage = image;
}

QString TForm1::logFolder() const {
    return LogFolder(m_settings.AppDir(), m_userDataFolder);
}

QRect TForm1::PanelRect(const QSize &page, const QSize &panel) {
    const bool wide = page.width() >= panel.width();
    const bool high = page.height() >= panel.height();
    return {wide ? (page.width() - panel.width()) / 2 : 0,
            high ? (page.height() - panel.height()) / 2 : 0, wide ? panel.width() : page.width(),
            high ? panel.height() : page.height()};
}

void TForm1::FormResize() {
    // The design width, or wider where this platform's fonts need it ("Chinese Traditional").
    Panel_Language->setFixedSize(
        std::max(kLanguagePanelWidth, Panel_Language->layout()->sizeHint().width()),
        kLanguagePanelHeight);

    // A page smaller than the panels scrolls; the panels keep their size.
    auto *stack = PageControl1->findChild<QStackedWidget *>();
    const QSize page = stack ? stack->contentsRect().size() : PageControl1->size();
    for (QWidget *panel : {static_cast<QWidget *>(m_control), presetPanel(),
                           static_cast<QWidget *>(m_setup), static_cast<QWidget *>(m_about)}) {
        if (panel)
            placePanel(panel, page);
    }
    // The crosspoint page's strips and rebuild follow the page's own size (eventFilter): a tab
    // that is not shown takes the new size only when it is shown next.
    m_crosspoint->adjustStrips();
}

void TForm1::placePanel(QWidget *panel, QSize page) {
    // A canvas that is shown knows its size (less any scroll bar); a hidden one takes its size
    // when it is shown next, and then eventFilter places the panel again.
    if (panel == presetPanel())
        return; // the preset page fills its canvas and centres its panel itself
    QWidget *canvas = panel->parentWidget();
    if (canvas && canvas->isVisible())
        page = canvas->size();
    // The Setup page has a row more than the design size.
    const QSize size = panel == m_setup ? QSize(SetupPage::kPanelWidth, SetupPage::kPanelHeight)
                                        : QSize(kPanelWidth, kPanelHeight);
    panel->setGeometry(PanelRect(page.expandedTo(size), size));
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        for (QWidget *panel : {static_cast<QWidget *>(m_control), static_cast<QWidget *>(m_setup),
                               static_cast<QWidget *>(m_about)}) {
            if (panel && watched == panel->parentWidget())
                placePanel(panel, panel->parentWidget()->size());
        }
    }
    if (watched == m_crosspoint && event->type() == QEvent::Resize) {
        m_crosspoint->adjustStrips();
        // Size changes during the start sequence build nothing; its model and language steps do.
        if (m_created)
            m_crosspoint->BuildButtonPanel();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Unsaved preset edits are the afternoon's work: ask before they are lost.
    if (!m_preset->confirmUnsavedChanges()) {
        event->ignore();
        return;
    }
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TForm1::event(QEvent *event) {
    // Hints reach the status bar through HintToStatus only.
    if (event->type() == QEvent::StatusTip)
        return true;
    const bool handled = QMainWindow::event(event);
    if (m_pendingOuterSize.isValid() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        fitOuterSize();
    return handled;
}

void TForm1::fitOuterSize() {
    const QSize frameExtra = frameGeometry().size() - size();
    if (frameExtra.width() <= 0 && frameExtra.height() <= 0)
        return; // no frame yet
    const QSize outer = m_pendingOuterSize;
    m_pendingOuterSize = QSize();
    // Only while the window still has the size the start gave it (not resized by the user).
    if (size() == outer)
        resize(outer - frameExtra);
}

QString TForm1::statusText(int panel) const {
    return panel >= 0 && panel < 3 ? m_statusPanels[panel]->text() : QString();
}

void TForm1::setStatusText(int panel, const QString &text) {
    m_statusPanels[panel]->setText(text);
}

void TForm1::ComboBox_LanguageChange() {
    const int language = std::clamp(ComboBox_Language->currentIndex(), 0, 2);
    m_data.Language = static_cast<qint8>(language);
    UseQtTranslation(language);

    const QString face = settings::LangFont(language);
    for (QWidget *page :
         {TabSheet_VuduDoro, TabSheet_VuduDoroBtn, TabSheet_Model, TabSheet_Param, TabSheet_About})
        SetFace(page, face);

    // A tab title set again lays out the whole tab bar: only changed ones are set.
    for (int i = 0; i < kPageCount; ++i) {
        const QString title = settings::LangText(language, i);
        if (PageControl1->tabText(i) != title)
            PageControl1->setTabText(i, title);
    }
    m_control->retranslate(language);
    m_crosspoint->retranslate(language);
    m_crosspoint->BuildButtonPanel();
    m_preset->retranslate(language);
    m_setup->retranslate(language);
    m_about->retranslate(language);
    setWindowTitle(WindowCaption(language));
    if (!m_session->model().linkUp())
        setStatusText(2, linkDownText()); // the reason in the new language
    Banner_Link->retranslate(language);
    updateLinkBanner();
}

void TForm1::Button_SendClick() {
    m_session->dispatcher().SendCommand(m_control->currentCmd(), false);
}

void TForm1::Button_ClearSendClick() {
    m_session->log().clearSent();
    m_sendLogFile.dropPending(); // what the file has is kept; a file that fails lets go
}

void TForm1::Button_ClearRecvClick() {
    m_session->log().clearReceived();
    m_recvLogFile.dropPending();
}

void TForm1::RadioButton_RS232Click() {
    m_setup->EnableSerialControls(true);
    m_data.UseRS232 = true;
    if (!m_session->dispatcher().portOpen())
        OpenComm();
    m_session->dispatcher().updateLink(); // commands go to the port now
    UpdateServerState();
    sayLinkOfMode();
}

void TForm1::RadioButton_LANClick() {
    m_setup->EnableSerialControls(false);
    m_data.UseRS232 = false;
    // The port is not needed now; closed, other programs (matrixctl) may use it.
    m_session->dispatcher().ClosePort();
    m_session->dispatcher().updateLink(); // commands go to the server now
    UpdateServerState();
    sayLinkOfMode();
}

void TForm1::sayLinkOfMode() {
    // A link that was down and stays down under the same name (no server, no port) brings no
    // link change, yet the reason is the new mode's.
    if (!m_session->model().linkUp())
        setStatusText(2, linkDownText());
    updateLinkBanner();
}

void TForm1::OpenComm() {
    const int port = m_setup->comPortIndex();
    if (port < 0)
        return; // no port chosen: nothing to open
    m_openedDevice = protocol::ComPortMap::load(m_settings.store()).device(port + 1);
    m_session->dispatcher().OpenComm(port, m_setup->baudRate());
}

void TForm1::followPortMapping() {
#if !defined(Q_OS_WIN) // COM names are the system's own there
    const protocol::Dispatcher &dispatcher = m_session->dispatcher();
    if (!m_data.UseRS232 || !dispatcher.portOpen())
        return;
    const int n = protocol::ComPortMap::comNumber(dispatcher.portName());
    if (n == 0)
        return; // a device path: no mapping leads there
    if (protocol::ComPortMap::load(m_settings.store()).device(n) != m_openedDevice)
        OpenComm();
#endif
}

void TForm1::setStoreWatch(std::unique_ptr<router::StoreWatch> watch) {
    m_storeWatch = std::move(watch);
    if (m_storeWatch)
        connect(m_storeWatch.get(), &router::StoreWatch::changed, this,
                Reported(this, &TForm1::followPortMapping));
}

void TForm1::CheckBox_UseAsServerClick(bool checked) {
    m_data.UseAsServer = checked;
    UpdateServerState();
}

void TForm1::Edit_ServerNameChange() {
    m_data.ServerName = cutAnsi(util::TrimText(m_setup->serverName()), kShortTextBytes);
    m_session->dispatcher().setServerName(m_data.ServerName);
    UpdateServerState();
}

void TForm1::startAdvertising(std::unique_ptr<discovery::ServiceAdvertiser> advertiser) {
    settings::ValueStore &store = m_settings.store();
    // The records carry the unique ID: it is the one router clients are told.
    m_session->router().setUniqueId(router::RouterServer::StoredUniqueId(store));
    m_session->setFriendlyName(settings::FriendlyName::load(store));
    const auto show = [this](const QString &reason) {
        setStatusText(2, UiTextOf(m_data.Language, UiText::NotAdvertised).arg(reason));
    };
    connect(advertiser.get(), &discovery::ServiceAdvertiser::unavailable, this, show);
    connect(advertiser.get(), &discovery::ServiceAdvertiser::failed, this,
            [show](const QString &, const QString &reason) { show(reason); });
    // Once the daemon is back the line has said its piece: it goes, unless something else has
    // been said there since.
    connect(advertiser.get(), &discovery::ServiceAdvertiser::available, this, [this] {
        const QString said = UiTextOf(m_data.Language, UiText::NotAdvertised).section(u'%', 0, 0);
        if (!said.isEmpty() && statusText(2).startsWith(said))
            setStatusText(2, QString());
    });
    m_session->setAdvertiser(std::move(advertiser));
}

void TForm1::startRouterServer() {
    settings::ValueStore &store = m_settings.store();
    m_session->locks().attachStore(&store);
    router::RouterServer &server = m_session->router();
    server.setSwitchMode(m_crosspoint->ComboBox_BS_SwitchMode->currentIndex());
    connect(m_crosspoint->ComboBox_BS_SwitchMode, &QComboBox::currentIndexChanged, &server,
            &router::RouterServer::setSwitchMode);
    // A name changed by a router client is shown at once.
    connect(&server, &router::RouterServer::portNamesChanged, this, [this] {
        m_crosspoint->LoadPortNames(QStringLiteral("PortName-In.txt"),
                                    QStringLiteral("PortName-Out.txt"));
        m_crosspoint->BuildButtonPanel();
    });
    const router::RouterSettings stored = router::RouterSettings::load(store);
    // One allow-list for the matrix control server, the router server and the web remote.
    // A stored list that cannot be read (edited by hand) lets no one in, and says so.
    const StoredAllowList allow = LoadStoredAllowList(store);
    if (!allow.bad.isEmpty())
        setStatusText(2, UiTextOf(m_data.Language, UiText::PeerAllowListStoredBad).arg(allow.bad));
    server.setAllowList(allow.list);
    m_session->relay().setAllowList(allow.list);
    m_setup->setAllowList(allow.fieldText);
    auto reporting = std::make_shared<bool>(false); // the message box takes the focus
    connect(m_setup, &SetupPage::allowListEdited, this, [this, reporting](const QString &text) {
        if (*reporting)
            return;
        settings::ValueStore &store = m_settings.store();
        const StoredAllowList inForce = LoadStoredAllowList(store);
        protocol::PeerAllowList wanted;
        QString bad;
        if (!wanted.parse(text, &bad)) {
            *reporting = true;
            m_boxes.showMessage(this, windowTitle(),
                                UiTextOf(m_settings.language(), UiText::PeerAllowListBad).arg(bad));
            m_setup->setAllowList(inForce.fieldText);
            *reporting = false;
            return;
        }
        m_setup->setAllowList(wanted.toText());
        if (wanted.toText() == inForce.fieldText)
            return;
        router::SharedAllowList::save(store, wanted.toText());
        m_session->relay().setAllowList(wanted);
        router::RouterServer &server = m_session->router();
        server.setAllowList(wanted);
        if (server.isListening()) { // clients let in by the old list go
            server.setActive(false);
            server.setActive(true);
        }
        UpdateWebRemote();
    });
    server.setPort(stored.port);
    // Only clients see the unique ID: it is read (and made and stored on the first run that
    // serves) when the server starts, so a start with the server off writes nothing.
    if (stored.enabled)
        server.setUniqueId(router::RouterServer::StoredUniqueId(store));
    server.setActive(stored.enabled);
    m_setup->setRouterServer(stored.enabled, stored.port);
    connect(m_setup, &SetupPage::routerServerChanged, this, [this](bool on, int port) {
        settings::ValueStore &store = m_settings.store();
        router::RouterSettings wanted = router::RouterSettings::load(store);
        wanted.enabled = on;
        wanted.port = quint16(port);
        wanted.save(store);
        router::RouterServer &server = m_session->router();
        if (server.isListening() && server.port() == wanted.port && on)
            return;
        server.setActive(false);
        server.setPort(wanted.port);
        if (on)
            server.setUniqueId(router::RouterServer::StoredUniqueId(store));
        server.setActive(on);
    });
}

void TForm1::UpdateServerState() {
    // The box, not the record: during start the box is set only at its own step.
    // The relay writes to this copy's serial port: it listens only while that port is in use,
    // and the box, disabled in network mode, keeps its state for the return to serial mode.
    m_session->relay().UpdateServerState(m_setup->useAsServer() && m_data.UseRS232);
}

void TForm1::ComboBox_IDChange() {
    const QString text = m_setup->deviceIdText();
    m_session->model().setDeviceId(text);
    m_control->setDeviceIdText(text);
}

void TForm1::ComboBox_MtrxKindChange() {
    // While the operator types, only a whole designation is applied: a text on the way to one
    // ("AV-16x") changes nothing and says nothing.
    const QString text = m_setup->mtrxKindText();
    if (IsModelDesignation(text))
        RunReported([this, &text] { m_session->model().ApplyMtrxKind(text); });
}

void TForm1::ComboBox_MtrxKindExit() {
    const QString text = m_setup->mtrxKindText();
    const QString inForce = m_session->model().mtrxKind();
    if (m_reportingModel || text == inForce || IsModelDesignation(text))
        return;
    m_reportingModel = true; // the message box takes the focus, which ends the editing again
    m_boxes.showMessage(this, windowTitle(),
                        UiTextOf(m_data.Language, UiText::InvalidModel).arg(text, inForce));
    m_setup->setMtrxKindText(inForce);
    m_reportingModel = false;
}

void TForm1::Button_GetIDClick() {
    m_session->dispatcher().SendCommand(protocol::GetIdCommand(), false);
}

void TForm1::Button_SetIDClick() {
    m_session->dispatcher().SendCommand(protocol::SetIdCommand(m_setup->deviceIdText()), false);
}

void TForm1::Button_GetMtrxKindClick() {
    m_session->dispatcher().SendCommand(protocol::GetModelCommand(), false);
}

void TForm1::CheckBox_WebRemoteClick(bool checked) {
    web::WebConfig config = web::LoadWebConfig(m_settings.store());
    config.enabled = checked;
    web::SaveWebConfig(m_settings.store(), config);
    UpdateWebRemote();
}

void TForm1::SpinEdit_WebPortChange(int port) {
    web::WebConfig config = web::LoadWebConfig(m_settings.store());
    if (config.port == port)
        return;
    config.port = static_cast<quint16>(port);
    web::SaveWebConfig(m_settings.store(), config);
    UpdateWebRemote();
}

void TForm1::CheckBox_WebReadOnlyClick(bool checked) {
    web::WebConfig config = web::LoadWebConfig(m_settings.store());
    config.readOnlyWithoutCode = checked;
    web::SaveWebConfig(m_settings.store(), config);
    UpdateWebRemote();
}

void TForm1::Edit_WebCodeEntered(const QString &code) {
    web::WebConfig config = web::LoadWebConfig(m_settings.store());
    config.codeHash = web::HashAccessCode(code);
    web::SaveWebConfig(m_settings.store(), config);
    m_setup->setWebCodeStored(true);
    // A new code ends every signed-in browser's session.
    UpdateWebRemote();
}

void TForm1::updateWebConnection() {
    m_web->setConnectionKind(m_data.UseRS232 ? QStringLiteral("serial")
                                             : QStringLiteral("network"));
}

QString TForm1::linkDownText() const {
    const protocol::MatrixModel &model = m_session->model();
    return model.linkUp() ? QString()
                          : LinkDownText(m_data.Language, m_data.UseRS232, model.linkName());
}

void TForm1::onLinkChanged(bool up) {
    const QString name = m_session->model().linkName();
    static const QString kDownMark = QStringLiteral("\u2715");
    setStatusText(1, up ? name : name.isEmpty() ? kDownMark : name + QLatin1Char(' ') + kDownMark);
    if (!up) {
        m_lostLinkName = name;
        m_linkLossShown = true;
        setStatusText(2, linkDownText());
    } else if (m_linkLossShown) {
        m_linkLossShown = false;
        // Back is said of the port or server that was lost; another one (the mode or the server
        // changed meanwhile) has not answered yet: the stale reason just goes.
        const UiText back = m_data.UseRS232 ? UiText::PortBack : UiText::ServerBack;
        setStatusText(2, name == m_lostLinkName ? UiTextOf(m_data.Language, back).arg(name)
                                                : QString());
    }
    updateLinkBanner();
}

void TForm1::updateLinkBanner() {
    if (m_session->model().linkUp()) {
        Banner_Link->hide();
        return;
    }
    const int language = settings::EffectiveLanguage(m_data);
    const protocol::Dispatcher &dispatcher = m_session->dispatcher();
    QString text;
    if (m_data.UseRS232 && dispatcher.openFailed())
        text = protocol::CommOpenFailureMessage(language, dispatcher.portName(),
                                                dispatcher.openError());
    else if (m_data.UseRS232 && dispatcher.isPortLost())
        text = SerialTextOf(language, SerialText::PortLost).arg(dispatcher.portName());
    else
        text = linkDownText();
    Banner_Link->showText(text, PageControl1->currentIndex() != kSetupPageIndex);
}

void TForm1::setSerialDeviceLister(protocol::SerialDeviceLister &lister) {
    m_serialChooser->setLister(lister);
}

void TForm1::showHint(const QString &text) {
    setStatusText(2, text.isEmpty() ? linkDownText() : text);
}

void TForm1::SpinEdit_ReadBackChange(int seconds) {
    ReadBackSetting::save(m_settings.store(), seconds);
    m_session->readBack().setPollSeconds(seconds);
}

void TForm1::UpdateWebRemote() {
    const web::WebConfig config = web::LoadWebConfig(m_settings.store());
    m_web->stop();
    if (!config.enabled)
        return;
    const int language = m_settings.language();
    QString failure;
    if (config.codeHash.isEmpty()) {
        failure = UiTextOf(language, UiText::WebNeedsCode);
    } else {
        m_web->setPortNames(m_crosspoint->inPortNames(), m_crosspoint->outPortNames());
        updateWebConnection();
        web::WebRemoteOptions options;
        options.port = config.port;
        options.codeHash = config.codeHash;
        options.readOnlyWithoutCode = config.readOnlyWithoutCode;
        // The shared list; the web remote's own stored list only where no shared one is set.
        const QString shared = router::SharedAllowList::load(m_settings.store());
        options.allowList = shared.isEmpty() ? config.allowList : shared;
        if (!m_web->start(options))
            failure = UiTextOf(language, UiText::WebStartFailed).arg(m_web->errorString());
    }
    if (failure.isEmpty())
        return;
    m_setup->setWebRemote(false);
    web::WebConfig off = config;
    off.enabled = false;
    web::SaveWebConfig(m_settings.store(), off);
    m_boxes.showMessage(this, windowTitle(), failure);
}

void TForm1::UpdateMqtt() {
    const mqtt::MqttSettings wanted = mqtt::LoadMqttSettings(m_settings.store());
    m_mqtt->setPortNames(m_crosspoint->inPortNames(), m_crosspoint->outPortNames());
    if (!wanted.enabled) {
        m_mqtt->stop();
        showMqttState(false, QString());
        return;
    }
    // A failure to start stays on the page, not in a message box: the broker is the building's,
    // and the switcher works without it.
    if (!m_mqtt->start(wanted, mqtt::LoadMqttPassword(m_mqttPasswordPath),
                       mqtt::MqttSwitcherId(m_settings.store()))) {
        m_setup->setMqttState(
            UiTextOf(m_data.Language, UiText::MqttNotConnected).arg(m_mqtt->errorString()));
        return;
    }
    m_setup->setMqttState(UiTextOf(m_data.Language, UiText::MqttConnecting).arg(wanted.url));
}

void TForm1::showMqttState(bool connected, const QString &reason) {
    const int language = m_data.Language;
    const mqtt::MqttSettings shown = mqtt::LoadMqttSettings(m_settings.store());
    if (connected && m_mqtt->bridge()) {
        m_setup->setMqttState(UiTextOf(language, UiText::MqttConnected)
                                  .arg(shown.url, m_mqtt->bridge()->topic(QString())));
    } else if (!shown.enabled) {
        m_setup->setMqttState(UiTextOf(language, UiText::MqttOff));
    } else if (!reason.isEmpty()) {
        m_setup->setMqttState(UiTextOf(language, UiText::MqttNotConnected).arg(reason));
    }
}

} // namespace ui

/*
 * Holds the window's extra texts as one constant table, kRows, that pairs each UiText id with a
 * UTF-16 literal per language, and looks them up by id. UiTextOf is the single way in: it bounds
 * the language, scans the table and converts the chosen literal into a QString. LinkDownText
 * builds on it, choosing one of the four link-down texts from the link kind and whether a name is
 * known, and filling the name in. Texts with %1, %2 or %3 leave those placeholders for callers to
 * fill with QString::arg.
 */
#include "uitexts.h"

#include "settings/langtext.h"

namespace ui {

namespace {

// One row of kRows: the id it answers to and its text in each language, indexed by the same
// language number UiTextOf receives. Rows are plain aggregates of pointers to string literals, so
// the whole table is built at compile time and nothing is allocated until a text is asked for.
struct Row {
    // Matched by a linear search, so the rows need not follow the enum's order; were an id listed
    // twice, the first row would win, and an id with no row yields an empty string.
    UiText id;
    // One literal per language, sized by settings::kLanguageCount; every row fills each slot,
    // since UiTextOf hands the chosen pointer straight to QString::fromUtf16 without checking it.
    // Adding a language means adding a column to every row.
    const char16_t *text[settings::kLanguageCount];
};

// clang-format off
constexpr Row kRows[] = {
    {UiText::InvalidModel,
     {u"\"%1\" is not a valid model designation. The model %2 stays in use.",
      u"“%1”不是有效的矩阵型号，仍使用型号 %2。",
      u"「%1」不是有效的矩陣型號，仍使用型號 %2。"}},
    {UiText::PortBack,
     {u"The serial port %1 is back.", u"串口 %1 已恢复。", u"串口 %1 已恢復。"}},
    {UiText::ServerBack,
     {u"The matrix control server %1 answers again.", u"矩阵控制服务器 %1 已恢复响应。",
      u"矩陣控制伺服器 %1 已恢復回應。"}},
    {UiText::LinkDownSerial,
     {u"The serial port %1 is not open: nothing reaches the switcher, the panel shows the "
      u"routing last read.",
      u"串口 %1 未打开：命令无法到达矩阵，面板显示的是上次读取的路由。",
      u"串口 %1 未開啟：命令無法到達矩陣，面板顯示的是上次讀取的路由。"}},
    {UiText::LinkDownNoPort,
     {u"No serial port is open: choose one on the Setup page. Nothing reaches the switcher.",
      u"没有打开的串口：请在设置页选择串口。命令无法到达矩阵。",
      u"沒有開啟的串口：請在設定頁選擇串口。命令無法到達矩陣。"}},
    {UiText::LinkDownNetwork,
     {u"The matrix control server %1 cannot be reached: nothing reaches the switcher, the panel "
      u"shows the routing last read. It is asked again every 2 seconds.",
      u"无法连接矩阵控制服务器 %1：命令无法到达矩阵，面板显示的是上次读取的路由。每 2 秒重试一次。",
      u"無法連線矩陣控制伺服器 %1：命令無法到達矩陣，面板顯示的是上次讀取的路由。每 2 秒重試一次。"}},
    {UiText::LinkDownNoServer,
     {u"No matrix control server is set: enter its name or address on the Setup page. Nothing "
      u"reaches the switcher.",
      u"未设置矩阵控制服务器：请在设置页输入其名称或地址。命令无法到达矩阵。",
      u"未設定矩陣控制伺服器：請在設定頁輸入其名稱或位址。命令無法到達矩陣。"}},
    {UiText::NotSent,
     {u"(not sent)", u"（未发送）", u"（未發送）"}},
    {UiText::WebRemote,
     {u"Web remote (port)", u"网页遥控（端口）", u"網頁遙控（連接埠）"}},
    {UiText::WebRemoteOn, {u"On", u"开启", u"開啟"}},
    {UiText::WebReadOnly,
     {u"Without the code, pages may watch", u"无密码时网页可查看（不能切换）",
      u"無密碼時網頁可檢視（不能切換）"}},
    {UiText::WebCodePlaceholder,
     {u"Access code", u"访问密码", u"存取密碼"}},
    {UiText::WebCodeIsSet,
     {u"Code set (type to change)", u"已设密码（输入以更改）", u"已設密碼（輸入以變更）"}},
    {UiText::WebNeedsCode,
     {u"The web remote does not start without an access code. Type a code of at least 6 "
      u"characters in the access code box and press Enter, then turn it on.",
      u"没有访问密码，网页遥控不会启动。请在访问密码框中输入至少 6 个字符并按回车，然后再开启。",
      u"沒有存取密碼，網頁遙控不會啟動。請在存取密碼框中輸入至少 6 個字元並按 Enter，然後再開啟。"}},
    {UiText::WebStartFailed,
     {u"The web remote could not start: %1", u"网页遥控无法启动：%1", u"網頁遙控無法啟動：%1"}},
    {UiText::RouterServer,
     {u"Router panels, port", u"路由面板，端口", u"路由面板，埠"}},
    {UiText::RouterServerHint,
     {u"Lets button panels and router apps (Videohub protocol) see and change the routing on "
      u"this TCP port",
      u"允许按键面板和路由应用（Videohub 协议）通过此 TCP 端口查看和更改路由",
      u"允許按鍵面板和路由應用（Videohub 協定）透過此 TCP 埠查看和變更路由"}},
    {UiText::TakeMode, {u"Take mode", u"预选模式", u"預選模式"}},
    {UiText::TakeModeHint,
     {u"Clicks only arm crosspoints; Take (or Enter) switches them all at once, Escape drops them",
      u"单击只预选交叉点；按“执行”（或回车）一次切换全部，按 Esc 取消",
      u"按一下只預選交叉點；按「執行」（或 Enter）一次切換全部，按 Esc 取消"}},
    {UiText::Take, {u"Take", u"执行", u"執行"}},
    {UiText::TakeHint,
     {u"Switches every armed crosspoint now (Enter)", u"立即切换所有预选的交叉点（回车）",
      u"立即切換所有預選的交叉點（Enter）"}},
    {UiText::LockOutput, {u"Lock output %1", u"锁定输出 %1", u"鎖定輸出 %1"}},
    {UiText::UnlockOutput, {u"Unlock output %1", u"解锁输出 %1", u"解鎖輸出 %1"}},
    {UiText::LockedByPanel,
     {u"Output %1 is locked by a router panel", u"输出 %1 已被路由面板锁定",
      u"輸出 %1 已被路由面板鎖定"}},
    {UiText::LockedNote, {u"locked", u"已锁定", u"已鎖定"}},
    {UiText::LockHint,
     {u"Ctrl+click or right-click an output's name to lock or unlock it",
      u"按住 Ctrl 单击或右键单击输出名称可锁定或解锁该输出",
      u"按住 Ctrl 按一下或按右鍵點選輸出名稱可鎖定或解鎖該輸出"}},
    {UiText::LockedRefusedStation,
     {u"Output %1 (%2) is locked here: not switched (L or right-click its name unlocks it)",
      u"输出 %1（%2）已在本站锁定：未切换（按 L 或右键单击其名称可解锁）",
      u"輸出 %1（%2）已在本站鎖定：未切換（按 L 或按右鍵點選其名稱可解鎖）"}},
    {UiText::LockedRefusedPanel,
     {u"Output %1 (%2) is locked by router panel %3: not switched",
      u"输出 %1（%2）已被路由面板 %3 锁定：未切换", u"輸出 %1（%2）已被路由面板 %3 鎖定：未切換"}},
    {UiText::Breakaway,
     {u"video from %1, audio from %2", u"视频来自 %1，音频来自 %2", u"視訊來自 %1，音訊來自 %2"}},
    {UiText::ZoomInHint,
     {u"Larger buttons (Ctrl+wheel, Ctrl++)", u"放大按钮（Ctrl+滚轮，Ctrl++）",
      u"放大按鈕（Ctrl+滾輪，Ctrl++）"}},
    {UiText::ZoomOutHint,
     {u"Smaller buttons, down to the size that fits the view (Ctrl+wheel, Ctrl+-; Ctrl+0 fits)",
      u"缩小按钮，最小为适合视图的大小（Ctrl+滚轮，Ctrl+-；Ctrl+0 适合视图）",
      u"縮小按鈕，最小為適合檢視的大小（Ctrl+滾輪，Ctrl+-；Ctrl+0 適合檢視）"}},
    {UiText::PeerAllowList, {u"Allowed addresses", u"允许的地址", u"允許的位址"}},
    {UiText::PeerAllowListHint,
     {u"Addresses and subnets that may connect to the servers (matrix control, router panels, "
      u"web remote), e.g. 192.168.1.0/24, 10.0.0.7; empty: every address. Press Enter to apply",
      u"可以连接服务器（矩阵控制、路由面板、网页遥控）的地址和子网，例如 192.168.1.0/24, "
      u"10.0.0.7；留空表示所有地址。按回车生效",
      u"可以連線伺服器（矩陣控制、路由面板、網頁遙控）的位址和子網路，例如 192.168.1.0/24, "
      u"10.0.0.7；留空表示所有位址。按 Enter 生效"}},
    {UiText::PeerAllowListBad,
     {u"\"%1\" is neither an address nor a subnet. Enter addresses or subnets such as "
      u"192.168.1.20 or 10.0.0.0/8, separated by commas, or leave the field empty to let every "
      u"address in. The list in force is kept.",
      u"“%1”既不是地址也不是子网。请输入地址或子网，例如 192.168.1.20 或 10.0.0.0/8，以逗号分隔；"
      u"留空则允许所有地址。仍使用原来的列表。",
      u"「%1」既不是位址也不是子網路。請輸入位址或子網路，例如 192.168.1.20 或 10.0.0.0/8，以逗號分隔；"
      u"留空則允許所有位址。仍使用原來的清單。"}},
    {UiText::PeerAllowListStoredBad,
     {u"The stored list of allowed addresses holds \"%1\", which is neither an address nor a "
      u"subnet: the servers let no one in until the list is corrected on the Setup page.",
      u"保存的允许地址列表中有“%1”，它既不是地址也不是子网：在设置页改正列表之前，服务器不允许任何连接。",
      u"儲存的允許位址清單中有「%1」，它既不是位址也不是子網路：在設定頁改正清單之前，伺服器不允許任何連線。"}},
    {UiText::ReadBack,
     {u"Read routing every", u"读取路由间隔", u"讀取路由間隔"}},
    {UiText::ReadBackOff, {u"off", u"关闭", u"關閉"}},
    {UiText::ReadBackHint,
     {u"Asks the switcher for its routing every so many seconds, so that changes made at the "
      u"switcher itself show here too; off: only at start, when the link comes back and after "
      u"presets",
      u"每隔指定秒数向矩阵读取一次路由，使在矩阵本机上所做的切换也能显示在这里；关闭：只在启动、"
      u"连接恢复和执行预设后读取",
      u"每隔指定秒數向矩陣讀取一次路由，使在矩陣本機上所做的切換也能顯示在這裡；關閉：只在啟動、"
      u"連線恢復和執行預設後讀取"}},
    {UiText::PortNameFiles,
     {u"Port names: PortName-In.txt (first line: input 0, \"no input\"), PortName-Out.txt "
      u"(first line: output 1)",
      u"端口名称：PortName-In.txt（第一行为输入 0，即“无输入”），PortName-Out.txt（第一行为输出 1）",
      u"埠名稱：PortName-In.txt（第一行為輸入 0，即「無輸入」），PortName-Out.txt（第一行為輸出 1）"}},
    {UiText::PortNameFilesHint,
     {u"One name per line, in the working folder, read at start; lines starting with // are "
      u"comments. The input file starts with input 0 (no input): the lines Off, Camera 1, "
      u"Lectern PC name input 0 Off, input 1 Camera 1 and input 2 Lectern PC",
      u"每行一个名称，放在工作目录中，启动时读取；以 // 开头的行是注释。输入文件从输入 0（无输入）"
      u"开始：各行依次为 关闭、摄像机 1、讲台电脑 时，输入 0 名为“关闭”，输入 1 名为“摄像机 1”，"
      u"输入 2 名为“讲台电脑”",
      u"每行一個名稱，放在工作目錄中，啟動時讀取；以 // 開頭的行是註解。輸入檔案從輸入 0（無輸入）"
      u"開始：各行依序為 關閉、攝影機 1、講台電腦 時，輸入 0 名為「關閉」，輸入 1 名為「攝影機 1」，"
      u"輸入 2 名為「講台電腦」"}},
    {UiText::WebCodeShort,
     {u"A web page signed in with an access code of fewer than 6 characters, which can be "
      u"guessed: set a longer code on the Setup page.",
      u"有网页使用少于 6 个字符的访问密码登录，这种密码可被猜出：请在设置页设置更长的密码。",
      u"有網頁使用少於 6 個字元的存取密碼登入，這種密碼可被猜出：請在設定頁設定更長的密碼。"}},
    {UiText::Mqtt,
     {u"In the building: name on the network, MQTT broker", u"楼宇：网络名称、MQTT 代理",
      u"樓宇：網路名稱、MQTT 代理"}},
    {UiText::MqttUser, {u"User", u"用户名", u"使用者名稱"}},
    {UiText::MqttPassword, {u"Password", u"密码", u"密碼"}},
    {UiText::MqttPasswordIsSet,
     {u"Password set", u"已设密码", u"已設密碼"}},
    {UiText::MqttCaFile, {u"CA file (mqtts)", u"CA 文件（mqtts）", u"CA 檔案（mqtts）"}},
    {UiText::MqttHint,
     {u"Publishes the routing to the building's MQTT broker (Home Assistant, Node-RED) and "
      u"takes switch commands from it: mqtt://host or mqtts://host, a password typed here is "
      u"kept in a file only you can read",
      u"将路由发布到楼宇的 MQTT 代理（Home Assistant、Node-RED）并接收其切换命令：mqtt://主机 或 "
      u"mqtts://主机；此处输入的密码保存在仅您可读的文件中",
      u"將路由發佈到樓宇的 MQTT 代理（Home Assistant、Node-RED）並接收其切換命令：mqtt://主機 或 "
      u"mqtts://主機；此處輸入的密碼保存在僅您可讀的檔案中"}},
    {UiText::MqttOff, {u"Off", u"关闭", u"關閉"}},
    {UiText::MqttConnecting,
     {u"Connecting to %1 ...", u"正在连接 %1 ...", u"正在連線 %1 ..."}},
    {UiText::MqttConnected,
     {u"Connected to %1: topics under %2", u"已连接 %1：主题位于 %2", u"已連線 %1：主題位於 %2"}},
    {UiText::MqttNotConnected,
     {u"Not connected: %1", u"未连接：%1", u"未連線：%1"}},
    {UiText::NotAdvertised,
     {u"Not advertised on the network: %1", u"未在网络上通告：%1", u"未在網路上通告：%1"}},
    {UiText::FriendlyName, {u"Name", u"名称", u"名稱"}},
    {UiText::FriendlyNameHint,
     {u"The switcher's name on the network: router apps, browsers and Home Assistant list it "
      u"under this name (empty: the name shown in grey)",
      u"矩阵在网络上的名称：路由应用、浏览器和 Home Assistant 以此名称列出它（留空：使用灰色显示的名称）",
      u"矩陣在網路上的名稱：路由應用、瀏覽器和 Home Assistant 以此名稱列出它（留空：使用灰色顯示的名稱）"}},
};
// clang-format on

} // namespace

// Returns a fresh QString on each call; nothing is cached, so the cost is at most one scan of the
// table plus the conversion. For example UiTextOf(1, UiText::Take) finds the Take row and returns
// its slot 1, while UiTextOf(7, UiText::Take) falls back to slot 0 and returns "Take".
QString UiTextOf(int language, UiText id) {
    // Any number outside the table's columns, negative or too large, is read as 0, the first
    // column, so a bad stored language still gives readable text rather than an out-of-range read.
    if (language < 0 || language >= settings::kLanguageCount)
        language = 0;
    // Stops at the first row whose id matches, so lookup time grows with the row's position in the
    // table.
    for (const Row &row : kRows) {
        // Without a length, fromUtf16 reads the literal up to its terminating zero and copies it
        // into the returned QString.
        if (row.id == id)
            return QString::fromUtf16(row.text[language]);
    }
    // Reached only for an id with no row in kRows, e.g. a text added to UiText but not to the
    // table; the caller then gets an empty string, not an error.
    return QString();
}

// Picks one of four texts from two facts: the link kind and whether a name is known. serial with
// "COM3" gives LinkDownSerial with COM3 put in for %1; serial false with an empty name gives
// LinkDownNoServer as stored.
QString LinkDownText(int language, bool serial, const QString &name) {
    // An empty name means nothing was chosen; those two texts carry no %1, so no arg() is applied
    // to them.
    if (name.isEmpty())
        return UiTextOf(language, serial ? UiText::LinkDownNoPort : UiText::LinkDownNoServer);
    // arg() replaces %1, the only placeholder in LinkDownSerial and LinkDownNetwork, with the name
    // as given, without trimming or quoting it.
    return UiTextOf(language, serial ? UiText::LinkDownSerial : UiText::LinkDownNetwork).arg(name);
}

} // namespace ui

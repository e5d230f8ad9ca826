/*
 * Builds the program's settings object: it works out the program directory, starts from the
 * default record and lays the stored record over it. It also maps a locale to one of the three
 * interface languages, by script first and then by territory.
 */
#include "settings.h"

#include "util/encoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace settings {

constexpr int kAppDirMaxBytes = 250;

QByteArray AppDirFor(const QString &programFilePath) {
    const QString dir = QDir::toNativeSeparators(QFileInfo(programFilePath).absolutePath());
    QString withSeparator = dir;
    if (!withSeparator.endsWith(QDir::separator()))
        withSeparator += QDir::separator();
    return util::ToAnsiCut(withSeparator, kAppDirMaxBytes);
}

// When no store is passed, the current user's store from CreateUserStore is used. m_data starts as
// the defaults, so anything LoadSystemData does not replace keeps its default value.
Settings::Settings(std::unique_ptr<ValueStore> store, const QString &programFilePath)
    : m_store(store ? std::move(store) : CreateUserStore()), m_data(SystemData::defaults()) {
    QString program = programFilePath;
    // When no path is given and an application object exists, the running program's own path is
    // used. When neither is available, AppDirFor receives an empty path.
    if (program.isEmpty() && QCoreApplication::instance())
        program = QCoreApplication::applicationFilePath();
    m_appDir = AppDirFor(program);
    // Whether a stored record was found is remembered here, so applyFirstStartLanguage can still
    // tell a first start apart after construction.
    m_hadStoredRecord = LoadSystemData();
}

void Settings::applyFirstStartLanguage(const QLocale &system) {
    if (!m_hadStoredRecord)
        m_data.Language = static_cast<qint8>(LanguageForLocale(system));
}

QLocale SystemUiLocale() {
    const QLocale system = QLocale::system();
    const QStringList languages = system.uiLanguages();
    return languages.isEmpty() ? system : QLocale(languages.first());
}

int LanguageForLocale(const QLocale &locale) {
    if (locale.language() != QLocale::Chinese)
        return 0;
    switch (locale.script()) {
    case QLocale::SimplifiedChineseScript:
        return 1;
    case QLocale::TraditionalChineseScript:
        return 2;
    default:
        break;
    }
    // Chinese with no script specified falls back to its territory: Taiwan, Hong Kong and Macao
    // give Traditional (2), and every other territory gives Simplified (1).
    switch (locale.territory()) {
    case QLocale::Taiwan:
    case QLocale::HongKong:
    case QLocale::Macao:
        return 2;
    default:
        return 1;
    }
}

QString Settings::AppDir() const {
    return util::FromAnsi(m_appDir);
}

bool Settings::LoadSystemData() {
    return settings::LoadSystemData(*m_store, m_data);
}

void Settings::SaveSystemData() {
    settings::SaveSystemData(*m_store, m_data);
}

} // namespace settings

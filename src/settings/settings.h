#pragma once

#include "langtext.h"
#include "systemdata.h"
#include "valuestore.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <memory>

namespace settings {

/// The program's persistent settings for the life of the process: the `SystemData` record, the
/// program directory `AppDir` and the per-user store they come from. Constructing it is the start
/// of the settings: AppDir is set, the defaults are copied and the stored record is laid over
/// them (which creates the store's key).
class Settings {
public:
    /// Settings kept in `store` (the current user's store when null) for the program file
    /// `programFilePath` (the running program when empty).
    explicit Settings(std::unique_ptr<ValueStore> store = nullptr,
                      const QString &programFilePath = QString());

    SystemData &data() { return m_data; }
    const SystemData &data() const { return m_data; }

    /// The program's directory with a trailing separator, in the locale's charset, at most 250
    /// bytes.
    QByteArray appDirAnsi() const { return m_appDir; }
    /// AppDir as text.
    QString AppDir() const;

    /// The store, for values of our own beside "SystemData" (RegReadString, RegWriteString...).
    ValueStore &store() { return *m_store; }

    /// Lays the stored record over the current one and applies the window-size rule.
    bool LoadSystemData();
    /// Whether the store held a record when the settings were made (false at a first start).
    bool hadStoredRecord() const { return m_hadStoredRecord; }
    /// At a first start (no stored record) the interface speaks the system's language
    /// (LanguageForLocale); a stored record keeps its own.
    void applyFirstStartLanguage(const QLocale &system);
    /// Writes ".Memo", then the record.
    void SaveSystemData();

    /// The language of every lookup: `Language`, or English when it is out of range.
    int language() const { return EffectiveLanguage(m_data); }
    /// Interface text `row` in the current language.
    QString text(int row) const { return LangText(language(), row); }

private:
    std::unique_ptr<ValueStore> m_store;
    SystemData m_data;
    QByteArray m_appDir;
    bool m_hadStoredRecord = false;
};

/// The interface language that fits `locale`: Chinese Simplified (1) for Chinese in the
/// Simplified script or of the mainland and Singapore, Chinese Traditional (2) for Chinese in
/// the Traditional script or of Taiwan, Hong Kong and Macao, English (0) for every other.
int LanguageForLocale(const QLocale &locale);

/// The locale of the user's interface language (LANGUAGE and LC_MESSAGES on Linux, the
/// display language on Windows).
QLocale SystemUiLocale();

/// The AppDir of the program file `programFilePath`: its directory, the platform's separator,
/// in the locale's charset, cut to 250 bytes without splitting a character.
QByteArray AppDirFor(const QString &programFilePath);

} // namespace settings

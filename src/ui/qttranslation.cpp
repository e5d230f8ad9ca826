/*
 * Installs at most one Qt translator for the program's language; each call first removes and
 * deletes the one installed before.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

bool UseQtTranslation(int language) {
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    const char *name = language == 1 ? "qtbase_zh_CN" : language == 2 ? "qtbase_zh_TW" : nullptr;
    // Language 0, any other number, or no application object: nothing is installed, so Qt's texts
    // stay in English.
    if (!name || !QCoreApplication::instance())
        return false;
    auto *candidate = new QTranslator; // not parented: it may outlive one application object
    if (!candidate->load(QString::fromLatin1(name),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

} // namespace ui

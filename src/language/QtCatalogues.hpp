// The windows' texts in the person's language: the program's own Qt catalogue, built into the
// program, and Qt's own translations of its standard buttons where the system has them.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tarnwick {

/// The catalogue language for the person's preferred languages `preferred` (best first, as
/// QLocale::uiLanguages gives them: "de-DE", "pt-BR", …): the first that has a catalogue, or
/// nothing when English, the texts' own language, comes first or no catalogue matches.
QString catalogueLanguage(const QStringList& preferred);

/// Installs into `app` the catalogue of the person's language (QLocale::system()'s languages,
/// LANGUAGE first) and Qt's own for the same language where installed. Returns the catalogue's
/// language, nothing when the texts stay English.
QString installTranslations(QCoreApplication& app);

}  // namespace tarnwick

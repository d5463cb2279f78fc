// Finding and installing the catalogue of the person's language.
#include "language/QtCatalogues.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarnwick {
namespace {

/// Where the build puts the compiled catalogues among the program's resources.
const QString kCatalogues = QStringLiteral(":/orvu.tarnwick/translations/");

QString cataloguePath(const QString& language) {
  return kCatalogues + QStringLiteral("tarnwick_") + language + QStringLiteral(".qm");
}

}  // namespace

QString catalogueLanguage(const QStringList& preferred) {
  for (QString language : preferred) {
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString base = language.section(QLatin1Char('_'), 0, 0);
    if (base == QLatin1String("en") || base == QLatin1String("C")) return {};
    // "de_AT" reads the German catalogue; "pt_PT" the Brazilian one rather than English.
    for (const QString& candidate : {language, base})
      if (QFile::exists(cataloguePath(candidate))) return candidate;
    if (base == QLatin1String("pt") && QFile::exists(cataloguePath(QStringLiteral("pt_BR"))))
      return QStringLiteral("pt_BR");
  }
  return {};
}

QString installTranslations(QCoreApplication& app) {
  const QString language = catalogueLanguage(QLocale::system().uiLanguages());
  if (language.isEmpty()) return language;
  auto* own = new QTranslator(&app);
  if (!own->load(cataloguePath(language))) {
    delete own;
    return {};
  }
  QCoreApplication::installTranslator(own);
  // Qt's standard buttons (OK, Cancel, Apply) and its dialogs, when the system carries them.
  auto* qt = new QTranslator(&app);
  if (qt->load(QStringLiteral("qtbase_") + language,
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  return language;
}

}  // namespace tarnwick

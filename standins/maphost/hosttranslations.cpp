/*
 * Loads two translators for a locale, one from the built-in resources and one from Qt's own
 * folder, and records for each whether it was found and installed.
 */
#include "hosttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

HostTranslations::HostTranslations(QObject *parent) : QObject(parent)
{
    // The catalogues are resources of a static library: nothing else refers to them.
    Q_INIT_RESOURCE(maphost_translations);
}

QString HostTranslations::qtCatalogueDirectory()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

QString HostTranslations::hostCatalogueDirectory()
{
    return QStringLiteral(":/i18n");
}

void HostTranslations::install(const QLocale &locale)
{
    QCoreApplication::removeTranslator(&m_host);
    QCoreApplication::removeTranslator(&m_qt);
    const QString separator = QStringLiteral("_");
    // load() goes from the specific to the general name, so de_AT also finds maphost_de.qm. The &&
    // keeps a translator that loaded nothing from being installed.
    m_hostInstalled = m_host.load(locale, QStringLiteral("maphost"), separator, hostCatalogueDirectory()) &&
        QCoreApplication::installTranslator(&m_host);
    m_qtInstalled = m_qt.load(locale, QStringLiteral("qtbase"), separator, qtCatalogueDirectory()) &&
        QCoreApplication::installTranslator(&m_qt);
}

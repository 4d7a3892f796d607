// The translators of maphost's own texts (built into the executable) and of Qt's
// (qtbase_<language>.qm from Qt's translations folder) for one locale. The
// plug-in's catalogue is installed by PluginHost, from the plug-in's folder.
#pragma once

#include <QLocale>
#include <QObject>
#include <QTranslator>

class HostTranslations : public QObject
{
    Q_OBJECT

public:
    explicit HostTranslations(QObject *parent = nullptr);

    // Installs whichever of the two catalogues exist for the locale; the ones
    // installed before are removed first.
    void install(const QLocale &locale);
    bool hasHostCatalogue() const { return m_hostInstalled; }
    bool hasQtCatalogue() const { return m_qtInstalled; }

    static QString qtCatalogueDirectory();
    // Where maphost's own catalogues are kept (a resource folder).
    static QString hostCatalogueDirectory();

private:
    QTranslator m_host;
    QTranslator m_qt;
    bool m_hostInstalled = false;
    bool m_qtInstalled = false;
};

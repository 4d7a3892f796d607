// Tells the user why no sensor shows although sensors exist: the map is zoomed
// out below the plug-in's visibility zoom, or none of them is on screen.
#pragma once

#include <QObject>
#include <QString>

class MapHost;

class VisibilityHint : public QObject
{
    Q_OBJECT

public:
    explicit VisibilityHint(MapHost *host, QObject *parent = nullptr);

    // Empty when nothing needs saying.
    QString text() const { return m_text; }

public slots:
    void update();

signals:
    void textChanged(const QString &text);

private:
    QString currentText() const;

    MapHost *m_host;
    QString m_text;
};

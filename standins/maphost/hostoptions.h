// maphost's command line.
#pragma once

#include "mapview.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

struct HostOptions
{
    static constexpr char defaultUrl[] = "ws://127.0.0.1:47800";
    static constexpr int defaultZoom = 17;

    enum Result { Run, Help, Error };

    QString pluginFile;
    QList<QUrl> urls;
    QString networkFile;
    QStringList tsDataFiles;
    int zoom = defaultZoom;
    bool hasZoom = false;
    bool hasCenter = false;
    QPointF center;
    bool hasCentralMeridian = false;
    double centralMeridian = 0.0;
    double headlessSeconds = 0.0; // 0: with a window
    QString screenshotFile;
    bool stats = false;
    // The language of the texts: empty for the system's.
    QString language;
    MapView::ViewUpdates viewUpdates = MapView::PacedFrames;

    bool isHeadless() const { return headlessSeconds > 0.0; }

    // arguments[0] is the program. On Help, message holds the help text; on Error, one line.
    static Result parse(const QStringList &arguments, HostOptions *options, QString *message);
};

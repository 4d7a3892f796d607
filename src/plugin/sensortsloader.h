// Reads a TS data file (a sensor configuration XML file) and draws its lanes
// and zones as filled outlines in the host's scene, placed relative to the
// matching sensor's sector item; keeps the register of those outlines.
#pragma once

#include <QMap>
#include <QPointer>
#include <QPolygonF>
#include <QString>

class QByteArray;
class QDomDocument;
class QGraphicsItem;
class QGraphicsScene;
class RadarItem;
class TsOutlineItem;

class SensorTsLoader
{
public:
    using SensorItems = QMap<QString, QPointer<RadarItem>>;
    // The scene owns the outlines; an entry turns null when the scene deletes its item.
    using OutlineItems = QMultiMap<QString, QPointer<TsOutlineItem>>;

    // Larger files are refused: the DOM tree takes some twenty times the file's size.
    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;
    // Deeper element nesting is refused: the DOM tree is torn down recursively.
    static constexpr int maxElementDepth = 256;

    // Works on the root object's registers; the scene may be null.
    SensorTsLoader(const SensorItems &sensors, OutlineItems &outlines, QGraphicsScene *scene);

    bool load(const QString &fileName);
    // Deletes the outlines of one sensor, or of all sensors when serial is empty.
    void clear(const QString &serial);

    // Parses data into doc; refuses entity declarations and excessive nesting.
    // On failure *reason, if given, says why in a translated text.
    static bool parseDocument(const QByteArray &data, QDomDocument *doc, QString *reason = nullptr);

private:
    bool refuse(const QString &fileName, const QString &reason);
    QGraphicsItem *addOutline(const QString &serial, const QPolygonF &polygon, Qt::GlobalColor color);

    const SensorItems &m_sensors;
    OutlineItems &m_outlines;
    QGraphicsScene *m_scene;
};

// A lane or zone outline of a TS data file: a polygon item of the host's scene
// that is also a QObject, so that the register learns when the scene deletes it.
#pragma once

#include <QGraphicsPolygonItem>
#include <QObject>

class TsOutlineItem : public QObject, public QGraphicsPolygonItem
{
    Q_OBJECT

public:
    explicit TsOutlineItem(const QPolygonF &polygon) : QGraphicsPolygonItem(polygon) { }
};

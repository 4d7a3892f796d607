// The marker of one object tracked by a sensor: a box of the object's length
// turned to its heading, a speed line ahead of it and an optional caption.
// Always a child of the sensor's RadarItem, whose position is the sensor's and
// which draws it: the marker keeps the geometry, state and drawing code, but has
// no contents of its own for the scene.
#pragma once

#include "items/captionlayout.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

#include <limits>
#include <memory>

class SensorFrame;

// How captions look: a text of two lines in pixels at the marker's origin, kept
// upright and unscaled at every zoom.
struct CaptionStyle
{
    QFont font;
    QColor color;
    // From the marker's origin to the text's top left corner, pixels.
    qreal margin = 4;
    // Covers the caption of any object, text and margins, pixels from the marker's origin.
    QRectF area;
    // For a given text, in pixels: how far each ASCII character, and any other as the first,
    // may advance the next at most, and how much farther than the steps of its longest line
    // its pixels reach from the marker's origin.
    qreal step[128] = {};
    qreal textReach = 0;
    // Lays out and draws captions in the font.
    std::shared_ptr<CaptionLayout> layout;

    // Covers the caption of this text, as area does for any text.
    QRectF areaOf(const QString &text) const;

    // The style of the application's present font and palette.
    static const CaptionStyle &current();
};

class SmObjectItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };

    SmObjectItem(int id, const QColor &color, QGraphicsItem *parent);
    ~SmObjectItem() override;

    // Stores the object state (sensor frame: metres, degrees, m/s) and places the marker.
    // False, changing nothing, when the object lies where the map has no coordinates.
    // The frame is prepared once for all markers of a sensor.
    bool setTrack(
        const SensorFrame &frame, const QPointF &pos, qreal heading, qreal speed, qreal length, qreal width);
    // Places the stored object state in a moved or turned sensor frame; false as setTrack().
    bool setSensorFrame(const SensorFrame &frame);
    void setCaptionVisible(bool visible);
    void setPulseColor(const QColor &color);
    void clearPulseColor();

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // For an item that draws markers itself: sets the painter's pen one device pixel wide.
    static void useCosmeticPen(QPainter *painter);
    // Draws the marker with its origin at offset, in the painter's pen. A marker below two
    // device pixels is only a stroke along its length and speed; with tinyStrokes given,
    // that stroke is added there to be drawn with others instead.
    void draw(QPainter *painter, const QPointF &offset, QVector<QLineF> *tinyStrokes = nullptr) const;
    // Draws the caption with the marker's origin at origin, in pixels, on a painter set up
    // for canvas by the style's layout, in the style's colour. Nothing is kept: the text is
    // written into text, whose storage is reused, and laid out as it is drawn. A caption
    // that cannot reach drawable is neither written nor drawn; returns whether it was drawn.
    bool drawCaption(QPainter *painter, const QPointF &origin, const CaptionStyle &style,
        const CaptionLayout::Canvas &canvas, const QRectF &drawable, QString *text) const;

    int id() const { return m_id; }
    QColor color() const { return m_color; }
    QColor pulseColor() const { return m_pulseColor; }
    QPointF trackPos() const { return m_trackPos; }
    qreal heading() const { return m_heading; }
    qreal speed() const { return m_speed; }
    qreal length() const { return m_length; }
    qreal width() const { return m_width; }
    bool captionVisible() const { return m_captionVisible; }
    // A caption is shown from the first update after captions were switched on.
    bool hasCaption() const { return m_captionShown; }
    // The caption's text for the present state, lines separated by '\n'.
    QString captionText() const;
    // The same into text, whose storage is reused.
    void writeCaptionText(QString *text) const;
    // The outline in item coordinates: the box, and the speed line from the middle of its front edge.
    QPolygonF box() const { return QPolygonF({m_outline[0], m_outline[1], m_outline[2], m_outline[3]}); }
    QLineF speedLine() const { return QLineF(m_outline[4], m_outline[5]); }

    // How often the outline was built: a moving object that keeps its heading and size,
    // in an unchanged frame, keeps it.
    int outlineBuilds() const { return m_outlineBuilds; }
    // The sector's number of the batch of changes this marker last changed in.
    // pos(), as setTrack() placed the marker (only its sector moves it, through setTrack()):
    // read where every marker is drawn or measured, without a call into the item's private
    // data.
    QPointF placement() const { return m_placement; }
    quint32 changeBatch() const { return m_changeBatch; }
    void setChangeBatch(quint32 batch) { m_changeBatch = batch; }

private:
    void repaint();
    void place(const QPointF &pos);
    static bool buildOutline(const SensorFrame &frame, const QPointF &origin, qreal heading, qreal speed,
        qreal length, qreal width, QPointF *outline);
    QRectF outlineRect() const;

    // Box corners (four) and speed line ends (two), item coordinates. Kept as plain
    // points and drawn as a polygon and a line: a painter path would allocate a
    // conversion cache of several kilobytes on its first paint after every rebuild.
    enum { BoxCorners = 4, LineStart = 4, LineEnd = 5, OutlinePoints = 6 };

    QRectF m_rect;
    QPointF m_trackPos;
    qreal m_heading = 0;
    qreal m_speed = 0;
    qreal m_length = 0;
    qreal m_width = 0;
    QPointF m_outline[OutlinePoints];
    QPointF m_placement;
    // What the outline was built for, besides heading, speed, length and width.
    quint64 m_outlineFrameId = std::numeric_limits<quint64>::max();
    QPointF m_outlineOrigin;
    int m_outlineBuilds = 0;
    quint32 m_changeBatch = 0;
    int m_id;
    QColor m_color;
    QColor m_pulseColor;
    bool m_captionVisible = false;
    bool m_captionShown = false;
};

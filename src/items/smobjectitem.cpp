#include "smobjectitem.h"

#include "captiontext.h"
#include "geometry/sensorframe.h"
#include "host/qkolvar.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <iterator>

SmObjectItem::SmObjectItem(int id, const QColor &color, QGraphicsItem *parent)
    : QGraphicsItem(parent), m_id(id), m_color(color)
{
    // Markers stay opaque inside their translucent sector.
    setFlag(ItemIgnoresParentOpacity);
    // Drawn by the sector, which covers them: the scene neither paints nor indexes them.
    setFlag(ItemHasNoContents);
}

SmObjectItem::~SmObjectItem() = default;

bool SmObjectItem::setTrack(
    const SensorFrame &frame, const QPointF &pos, qreal heading, qreal speed, qreal length, qreal width)
{
    const QPointF origin = parentItem() ? parentItem()->pos() : QPointF();
    const QPointF newPos = frame.toMap(pos) - origin;
    // Beyond the metric plane's domain there are no map coordinates to draw at.
    if (!std::isfinite(newPos.x()) || !std::isfinite(newPos.y()))
        return false;

    // The outline does not depend on where in the frame the object is: an object that
    // moves and keeps its heading and size keeps its outline.
    const bool reshaped = frame.id() != m_outlineFrameId || origin.x() != m_outlineOrigin.x() ||
        origin.y() != m_outlineOrigin.y() || heading != m_heading || speed != m_speed || length != m_length ||
        width != m_width;
    if (!reshaped) {
        if (newPos != m_placement)
            place(newPos);
    } else {
        QPointF outline[OutlinePoints];
        if (!buildOutline(frame, origin, heading, speed, length, width, outline))
            return false;
        // A move prepares the geometry change itself; the outline changes only after it.
        if (newPos == m_placement)
            prepareGeometryChange();
        place(newPos);
        std::copy(outline, outline + OutlinePoints, m_outline);
        m_rect = outlineRect();
        m_outlineFrameId = frame.id();
        m_outlineOrigin = origin;
        m_heading = heading;
        m_speed = speed;
        m_length = length;
        m_width = width;
        ++m_outlineBuilds;
    }
    m_trackPos = pos;

    if (m_captionVisible)
        m_captionShown = true;
    return true;
}

void SmObjectItem::place(const QPointF &pos)
{
    setPos(pos);
    m_placement = this->pos();
}

bool SmObjectItem::buildOutline(const SensorFrame &frame, const QPointF &origin, qreal heading, qreal speed,
    qreal length, qreal width, QPointF *outline)
{
    // The outline is converted at the sensor's centre, where it stands for the same
    // metric box as at the marker's own position: over a sensor's range the map offset
    // of a metric vector hardly depends on where it is taken.
    const qreal w = width > length ? length : width;
    const qreal front = length / 2;
    const QPointF metric[OutlinePoints] = {
        {-front, -w / 2},
        {front, -w / 2},
        {front, w / 2},
        {-front, w / 2},
        {front, 0},
        {front + std::abs(speed), 0},
    };
    const LinearMap toMap = frame.metricToMap().afterRotation(frame.rotation() + heading);
    const QPointF base = frame.mapCenter() - origin;
    bool finite = true;
    for (int i = 0; i < OutlinePoints; ++i) {
        outline[i] = base + toMap.map(metric[i]);
        finite = finite && std::isfinite(outline[i].x()) && std::isfinite(outline[i].y());
    }
    return finite;
}

QRectF SmObjectItem::outlineRect() const
{
    qreal left = m_outline[0].x(), right = left, top = m_outline[0].y(), bottom = top;
    for (const QPointF &p : m_outline) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

QString SmObjectItem::captionText() const
{
    QString text;
    writeCaptionText(&text);
    return text;
}

void SmObjectItem::writeCaptionText(QString *text) const
{
    CaptionText::write(text, m_id, {m_trackPos.x(), m_trackPos.y(), m_heading, m_speed, m_length});
}

bool SmObjectItem::drawCaption(QPainter *painter, const QPointF &origin, const CaptionStyle &style,
    const CaptionLayout::Canvas &canvas, const QRectF &drawable, QString *text) const
{
    if (!m_captionShown || !drawable.intersects(style.area.translated(origin)))
        return false;
    writeCaptionText(text);
    if (!drawable.intersects(style.areaOf(*text).translated(origin)))
        return false;
    style.layout->draw(painter, origin + QPointF(style.margin, style.margin), *text, canvas);
    return true;
}

const CaptionStyle &CaptionStyle::current()
{
    static CaptionStyle style;
    const QFont font;
    const QColor color = QGuiApplication::palette().color(QPalette::Text);
    if (style.area.isValid() && style.font == font && style.color == color)
        return style;
    if (!style.layout || style.font != font)
        style.layout = std::make_shared<CaptionLayout>(font);
    style.font = font;
    style.color = color;
    // The widest text any object can have: every number as long as %g makes it, of the
    // widest character a number can hold.
    const QFontMetricsF metrics(font);
    QChar widest = QLatin1Char('0');
    for (QChar c : QStringLiteral("0123456789-+.einaf")) {
        if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest))
            widest = c;
    }
    const QString number(13, widest);
    const QString id(11, widest);
    const qreal width =
        std::max(metrics.horizontalAdvance(QStringLiteral("id=%1,x=%2,y=%2,angle=%2").arg(id, number)),
            metrics.horizontalAdvance(QStringLiteral("speed=%1 m/s,length=%1 m").arg(number)));
    // Two device pixels more on each side for antialiased edges.
    constexpr qreal edge = 2;
    style.area = QRectF(-edge, -edge, width + 2 * (style.margin + edge),
        2 * metrics.lineSpacing() + 2 * (style.margin + edge));
    // Of a given text: how far each character may advance the next, kerning included, and
    // the farthest a glyph reaches beyond its advance.
    const QString characters = QStringLiteral("0123456789+-.,=/ adefghilmnpstxy");
    std::fill(std::begin(style.step), std::end(style.step), metrics.maxWidth());
    qreal overhang = 0;
    for (QChar c : characters) {
        const qreal advance = metrics.horizontalAdvance(c);
        overhang = std::max(overhang, metrics.boundingRect(c).right() - advance);
        qreal kerning = 0;
        for (QChar next : characters)
            kerning = std::max(kerning,
                metrics.horizontalAdvance(QString(c) + next) - advance - metrics.horizontalAdvance(next));
        style.step[c.unicode()] = advance + kerning;
    }
    style.textReach = style.margin + overhang + edge;
    return style;
}

QRectF CaptionStyle::areaOf(const QString &text) const
{
    qreal longest = 0;
    qreal line = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            line = 0;
        else
            line += step[c.unicode() < 128 ? c.unicode() : 0];
        longest = std::max(longest, line);
    }
    return QRectF(area.left(), area.top(), longest + textReach - area.left(), area.height());
}

bool SmObjectItem::setSensorFrame(const SensorFrame &frame)
{
    return setTrack(frame, m_trackPos, m_heading, m_speed, m_length, m_width);
}

void SmObjectItem::setCaptionVisible(bool visible)
{
    if (visible == m_captionVisible)
        return;
    m_captionVisible = visible;
    if (!visible)
        m_captionShown = false;
}

void SmObjectItem::setPulseColor(const QColor &color)
{
    if (m_pulseColor == color)
        return;
    m_pulseColor = color;
    repaint();
}

void SmObjectItem::clearPulseColor()
{
    m_pulseColor = QColor();
    repaint();
}

void SmObjectItem::repaint()
{
    // The sector draws the marker and covers it.
    if (parentItem())
        parentItem()->update(boundingRect().translated(pos()));
}

void SmObjectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    useCosmeticPen(painter);
    draw(painter, QPointF());
}

void SmObjectItem::useCosmeticPen(QPainter *painter)
{
    // The painter's pen, one device pixel wide at any zoom. The cosmetic copy is kept
    // for the next marker, which gets the same pen from the view (painting happens on
    // the GUI thread only).
    static QPen sourcePen;
    static QPen cosmeticPen = [] {
        QPen pen;
        pen.setCosmetic(true);
        return pen;
    }();
    const QPen &pen = painter->pen();
    if (pen.isCosmetic())
        return;
    if (pen != sourcePen) {
        sourcePen = pen;
        cosmeticPen = pen;
        cosmeticPen.setCosmetic(true);
    }
    painter->setPen(cosmeticPen);
}

namespace {

// From a to b on the device: for an affine transform (a view's always is), the linear
// part applied to the difference, without the library's call per point.
QPointF deviceOffset(const QTransform &toDevice, const QPointF &a, const QPointF &b)
{
    if (toDevice.m13() != 0 || toDevice.m23() != 0 || toDevice.m33() != 1)
        return toDevice.map(b) - toDevice.map(a);
    const QPointF d = b - a;
    return {toDevice.m11() * d.x() + toDevice.m21() * d.y(), toDevice.m12() * d.x() + toDevice.m22() * d.y()};
}

} // namespace

void SmObjectItem::draw(QPainter *painter, const QPointF &offset, QVector<QLineF> *tinyStrokes) const
{
    // Below two pixels the box is covered by its own outline; a line along the
    // object's length and speed then gives the same pixels at a third of the cost.
    const QTransform &toDevice = painter->worldTransform();
    const QPointF along = deviceOffset(toDevice, m_outline[0], m_outline[1]);
    const QPointF across = deviceOffset(toDevice, m_outline[1], m_outline[2]);
    if (QPointF::dotProduct(along, along) < 4 && QPointF::dotProduct(across, across) < 4) {
        const QLineF stroke((m_outline[0] + m_outline[3]) / 2 + offset, m_outline[LineEnd] + offset);
        if (tinyStrokes)
            tinyStrokes->append(stroke);
        else
            painter->drawLine(stroke);
        return;
    }

    static QBrush brush(Qt::SolidPattern);
    const QColor &fill = m_pulseColor.isValid() ? m_pulseColor : m_color;
    if (brush.color() != fill)
        brush.setColor(fill);
    painter->setBrush(brush);
    if (offset.isNull()) {
        painter->drawPolygon(m_outline, BoxCorners);
        if (m_speed != 0)
            painter->drawLine(m_outline[LineStart], m_outline[LineEnd]);
        return;
    }
    const QPointF box[BoxCorners] = {
        m_outline[0] + offset, m_outline[1] + offset, m_outline[2] + offset, m_outline[3] + offset};
    painter->drawPolygon(box, BoxCorners);
    if (m_speed != 0)
        painter->drawLine(m_outline[LineStart] + offset, m_outline[LineEnd] + offset);
}

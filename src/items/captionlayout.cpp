#include "captionlayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Takes in where a text layout draws each run of glyphs: the baselines of QStaticText's
// lines as its own layout places them.
class RunRecorder : public QPaintEngine
{
public:
    RunRecorder() : QPaintEngine(AllFeatures) { }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        origins.append(origin);
        lengths.append(int(item.text().size()));
    }
    Type type() const override { return User; }

    QVector<QPointF> origins;
    // Of each run's text.
    QVector<int> lengths;
};

// A paint device of an image's resolution that records runs of glyphs.
class RunRecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QVector<QPointF> &origins() const { return m_engine.origins; }
    const QVector<int> &lengths() const { return m_engine.lengths; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4096;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_resolution.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_resolution.logicalDpiY();
        case PdmWidthMM:
        case PdmHeightMM:
            return 4096 * 254 / (10 * m_resolution.logicalDpiX());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    const QImage m_resolution {1, 1, QImage::Format_ARGB32_Premultiplied};
    mutable RunRecorder m_engine;
};

// A caption's text as QStaticText takes lines apart: at the line separator.
QString linesOf(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return lines;
}

QStaticText staticTextOf(const QString &text)
{
    QStaticText staticText(linesOf(text));
    staticText.setTextFormat(Qt::PlainText);
    return staticText;
}

// A position of Qt's layout in its own unit, 1/64 pixel; false where it is none.
bool toFixed(qreal position, int *fixed)
{
    const qreal scaled = position * 64;
    if (scaled != std::floor(scaled) || std::abs(scaled) > (1 << 24))
        return false;
    *fixed = int(scaled);
    return true;
}

} // namespace

struct CaptionLayout::Table
{
    // Every character a caption holds for finite numbers.
    static constexpr char characters[] = "0123456789+-.,=/ adeghilmnpstxy";
    static constexpr int size = int(sizeof(characters)) - 1;

    QRawFont font;
    // Each ASCII character's place in the tables below, -1 for the others.
    qint8 slot[128];
    quint32 glyph[size] = {};
    // In 1/64 pixel: how far a line's first glyph stands from the line's origin, and
    // each glyph from the one before it.
    int start[size] = {};
    int advance[size][size] = {};
    // The origins of the text's two lines from its top left corner, 1/64 pixel.
    QPoint lineOrigin[2];
    // Whether QStaticText draws each line of the table's characters as one run from the
    // line's start at x = 0.
    bool oneRunPerLine = false;
    // Covers the outline of any glyph of the table, from the glyph's origin.
    QRectF glyphBox;

    // Null when the font's shaping is not that of single characters and their pairs.
    static std::unique_ptr<Table> make(const QFont &font);
    bool takeLine(const QString &text, const QTextLine &line, bool (*seen)[size]);
    bool takeLineOrigins(const QFont &font);
};

constexpr char CaptionLayout::Table::characters[];

// Layouts of the texts drawn through QStaticText. A text drawn again soon, as a standing
// object's caption is at every paint, keeps its layout; others, as a moving object's, are
// laid out where drawn and let go. Both are bounded: texts are remembered over the last
// two generations of recentTexts / 2 new texts, layouts over the last two of
// keptLayouts / 2 kept ones.
class CaptionLayout::KeptLayouts
{
public:
    // The text's kept layout, or null for a text not drawn lately; whether the layout was
    // kept just now, to be laid out.
    QStaticText *find(const QString &text, bool *kept);
    int size() const { return m_kept[0].size() + m_kept[1].size(); }

private:
    static constexpr int recentTexts = 16384;
    static constexpr int keptLayouts = 2048;
    using Hash = decltype(qHash(QString()));

    QHash<QString, QStaticText> m_kept[2];
    QSet<Hash> m_recent[2];
};

QStaticText *CaptionLayout::KeptLayouts::find(const QString &text, bool *kept)
{
    *kept = false;
    const auto found = m_kept[0].find(text);
    if (found != m_kept[0].end())
        return &found.value();
    QStaticText layout;
    const auto older = m_kept[1].find(text);
    if (older != m_kept[1].end()) {
        layout = older.value();
        m_kept[1].erase(older);
    } else {
        const Hash hash = qHash(text);
        if (!m_recent[0].contains(hash) && !m_recent[1].contains(hash)) {
            if (m_recent[0].size() >= recentTexts / 2) {
                m_recent[1].swap(m_recent[0]);
                m_recent[0].clear();
            }
            m_recent[0].insert(hash);
            return nullptr;
        }
        layout = staticTextOf(text);
        *kept = true;
    }
    if (m_kept[0].size() >= keptLayouts / 2) {
        m_kept[1].swap(m_kept[0]);
        m_kept[0].clear();
    }
    return &m_kept[0].insert(text, layout).value();
}

std::unique_ptr<CaptionLayout::Table> CaptionLayout::Table::make(const QFont &font)
{
    auto table = std::make_unique<Table>();
    std::fill(std::begin(table->slot), std::end(table->slot), qint8(-1));
    for (int c = 0; c < size; ++c)
        table->slot[int(characters[c])] = qint8(c);

    // Line c holds c before and after every character: each pair of characters stands in
    // two lines, in two contexts, and both must agree.
    const int lineLength = 2 * size + 1;
    QString text;
    for (int c = 0; c < size; ++c) {
        if (c > 0)
            text += QChar(QChar::LineSeparator);
        text += QLatin1Char(characters[c]);
        for (int next = 0; next < size; ++next) {
            text += QLatin1Char(characters[next]);
            text += QLatin1Char(characters[c]);
        }
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int c = 0; c < size; ++c) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            return nullptr;
        line.setLineWidth(1e6);
    }
    layout.endLayout();

    bool seen[size][size] = {};
    for (int c = 0; c < size; ++c) {
        const QTextLine line = layout.lineAt(c);
        if (line.textStart() != c * (lineLength + 1) || line.textLength() < lineLength)
            return nullptr;
        if (!table->takeLine(text, line, seen))
            return nullptr;
    }
    if (!table->takeLineOrigins(font))
        return nullptr;
    for (quint32 glyph : table->glyph)
        table->glyphBox |= table->font.boundingRect(glyph);
    return table;
}

bool CaptionLayout::Table::takeLine(const QString &text, const QTextLine &line, bool (*seen)[size])
{
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    for (const QGlyphRun &run : line.glyphRuns()) {
        // One font for all: no character came from a fallback font.
        if (!font.isValid())
            font = run.rawFont();
        else if (run.rawFont() != font)
            return false;
        glyphs += run.glyphIndexes();
        positions += run.positions();
    }
    const int length = 2 * size + 1;
    // One glyph per character, and perhaps the line separator's.
    if (glyphs.size() < length || glyphs.size() > length + 1)
        return false;
    int previous = -1;
    int previousX = 0;
    for (int i = 0; i < length; ++i) {
        const int c = slot[int(text.at(line.textStart() + i).unicode())];
        int x = 0;
        if (positions[i].y() != positions[0].y() || !toFixed(positions[i].x(), &x) || glyphs[i] == 0)
            return false;
        if (glyph[c] == 0)
            glyph[c] = glyphs[i];
        else if (glyph[c] != glyphs[i])
            return false;
        if (previous < 0) {
            start[c] = x;
        } else {
            const int step = x - previousX;
            if (seen[previous][c] && advance[previous][c] != step)
                return false;
            seen[previous][c] = true;
            advance[previous][c] = step;
        }
        previous = c;
        previousX = x;
    }
    return true;
}

bool CaptionLayout::Table::takeLineOrigins(const QFont &font)
{
    RunRecordingDevice device;
    {
        QPainter painter(&device);
        painter.setFont(font);
        QString reversed = QLatin1String(characters, size);
        std::reverse(reversed.begin(), reversed.end());
        QStaticText sample(QLatin1String(characters, size) + QChar(QChar::LineSeparator) + reversed);
        sample.setTextFormat(Qt::PlainText);
        painter.drawStaticText(QPointF(), sample);
    }
    const QVector<QPointF> &origins = device.origins();
    const auto second = std::find_if(origins.cbegin(), origins.cend(),
        [&](const QPointF &origin) { return origin.y() != origins.first().y(); });
    if (second == origins.cend())
        return false;
    oneRunPerLine = origins.size() == 2 && device.lengths() == QVector<int> {size, size} &&
        origins[0].x() == 0 && origins[1].x() == 0;
    return toFixed(origins.first().x(), &lineOrigin[0].rx()) &&
        toFixed(origins.first().y(), &lineOrigin[0].ry()) && toFixed(second->x(), &lineOrigin[1].rx()) &&
        toFixed(second->y(), &lineOrigin[1].ry());
}

CaptionLayout::CaptionLayout(const QFont &font) : m_font(font)
{
    m_staticText.setTextFormat(Qt::PlainText);
}

CaptionLayout::~CaptionLayout() = default;

int CaptionLayout::keptLayoutCount() const
{
    return m_keptLayouts ? m_keptLayouts->size() : 0;
}

CaptionLayout::Canvas CaptionLayout::setUp(QPainter *painter)
{
    painter->setFont(m_font);
    Canvas canvas;
    canvas.fromFormer = painter->worldTransform();
    painter->resetTransform();
    canvas.toDevice = painter->deviceTransform();
    const QPaintEngine *engine = painter->paintEngine();
    canvas.fromTable = engine->type() == QPaintEngine::Raster && servesScale(canvas.toDevice);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's QStaticText lays out for the device's resolution, which may make the font
    // otherwise; Qt 5's for the default resolution, as the table, whatever the device's.
    canvas.fromTable = canvas.fromTable && QRawFont::fromFont(painter->font()) == m_table->font;
#endif
    if (!canvas.fromTable)
        return canvas;
    // The paint device, within the paint event's region and the painter's clip.
    const QPaintDevice *target = engine->paintDevice();
    canvas.drawable = QRectF(0, 0, target->width(), target->height());
    const QRegion region = engine->systemClip();
    if (!region.isEmpty())
        canvas.drawable &= QRectF(region.boundingRect());
    if (painter->hasClipping())
        canvas.drawable &= canvas.toDevice.mapRect(painter->clipBoundingRect());
    return canvas;
}

bool CaptionLayout::servesScale(const QTransform &toDevice)
{
    // A scale the same along both axes. QStaticText places a glyph at the scale times its
    // run's origin plus the scale times its place in the run, each product rounded: where
    // each line is one run from x = 0, that is the scale times the table's place, rounded
    // once, as the table computes it.
    const qreal scale = toDevice.m11();
    if (toDevice.type() > QTransform::TxScale || toDevice.m22() != scale || !(scale > 0) || scale > maxScale)
        return false;
    if (!hasTable() || (scale != 1 && !m_table->oneRunPerLine))
        return false;
    for (const ScaleCheck &check : qAsConst(m_scaleChecks)) {
        if (check.scale == scale)
            return check.matches;
    }
    // Each scale a device draws at is checked once; a few are kept.
    if (m_scaleChecks.size() == maxScaleChecks)
        return false;
    const bool matches = tableMatchesStaticText(scale);
    m_scaleChecks.append({scale, matches});
    return matches;
}

bool CaptionLayout::hasTable()
{
    if (!m_tableTried) {
        m_tableTried = true;
        m_table = Table::make(m_font);
        if (m_table) {
            m_run.setRawFont(m_table->font);
            if (!tableMatchesStaticText(1))
                m_table.reset();
            else
                m_scaleChecks.append({1, true});
        }
    }
    return m_table != nullptr;
}

CaptionLayout::Path CaptionLayout::draw(
    QPainter *painter, const QPointF &topLeft, const QString &text, const Canvas &canvas)
{
    ++m_draws;
    // The table places glyphs where QStaticText places them in device pixels.
    if (canvas.fromTable && drawFromTable(painter, topLeft, text, canvas))
        return Path::Table;
    drawStaticText(painter, topLeft, text);
    ++m_staticTextDraws;
    return Path::StaticText;
}

bool CaptionLayout::drawFromTable(
    QPainter *painter, const QPointF &topLeft, const QString &text, const Canvas &canvas)
{
    const Table &table = *m_table;
    const QTransform &toDevice = canvas.toDevice;
    const qreal scale = toDevice.m11();
    // QStaticText lays out in device pixels: it puts the text's corner, mapped to the
    // device, on Qt's 1/64 pixel grid, cut towards zero, and each glyph's place from the
    // corner, scaled, on the grid again.
    const QPointF deviceCorner = toDevice.map(topLeft);
    const QPoint corner(int(deviceCorner.x() * 64), int(deviceCorner.y() * 64));
    const QRectF &box = table.glyphBox;
    // Hinting and antialiasing reach a pixel or two beyond the outline.
    const QRectF glyphBox =
        QRectF(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale)
            .adjusted(-3, -3, 3, 3);
    // The painter maps each glyph's place to the device and cuts it to the grid: it is
    // handed the middle of its 1/64 pixel, where that cut cannot go astray.
    const auto fromDevice = [&](int fixed) { return (fixed + (fixed > 0) * 0.5 - (fixed < 0) * 0.5) / 64; };
    const qreal inverse = 1 / scale;
    // Where, in 1/64 device pixel, a glyph's box meets the drawable area.
    const QRectF &drawable = canvas.drawable;
    const bool empty = drawable.isEmpty();
    const qreal minX = empty ? qInf() : 64 * (drawable.left() - glyphBox.right());
    const qreal maxX = 64 * (drawable.right() - glyphBox.left());
    const qreal minY = empty ? qInf() : 64 * (drawable.top() - glyphBox.bottom());
    const qreal maxY = 64 * (drawable.bottom() - glyphBox.top());
    const auto lineMeets = [&](int y) { return y > minY && y < maxY; };
    m_glyphs.resize(text.size());
    m_positions.resize(text.size());
    int count = 0;
    int line = 0;
    int previous = -1;
    int x = 0;
    int y = corner.y() + int(scale * table.lineOrigin[0].y());
    bool lineShows = lineMeets(y);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            if (++line > 1)
                return false;
            previous = -1;
            y = corner.y() + int(scale * table.lineOrigin[1].y());
            lineShows = lineMeets(y);
            continue;
        }
        const int c = ch.unicode() < 128 ? table.slot[ch.unicode()] : -1;
        if (c < 0)
            return false;
        x = previous < 0 ? table.lineOrigin[line].x() + table.start[c] : x + table.advance[previous][c];
        previous = c;
        const QPoint device(corner.x() + int(scale * x), y);
        // Qt's clip would leave nothing of this glyph.
        if (!lineShows || !(device.x() > minX && device.x() < maxX))
            continue;
        m_glyphs[count] = table.glyph[c];
        m_positions[count] = QPointF((fromDevice(device.x()) - toDevice.dx()) * inverse,
            (fromDevice(device.y()) - toDevice.dy()) * inverse);
        ++count;
    }
    m_glyphsDrawn += count;
    if (count > 0) {
        m_run.setRawData(m_glyphs.constData(), m_positions.constData(), count);
        painter->drawGlyphRun(QPointF(), m_run);
    }
    return true;
}

void CaptionLayout::drawStaticText(QPainter *painter, const QPointF &topLeft, const QString &text)
{
    if (!m_keptLayouts)
        m_keptLayouts = std::make_unique<KeptLayouts>();
    bool keptNow = false;
    QStaticText *kept = m_keptLayouts->find(text, &keptNow);
    // A layout kept from an earlier paint is drawn as it is, unless the painter's font or
    // scale changed since.
    if (!kept || keptNow)
        ++m_staticTextLayouts;
    if (kept) {
        painter->drawStaticText(topLeft, *kept);
        return;
    }
    m_staticText.setText(linesOf(text));
    painter->drawStaticText(topLeft, m_staticText);
}

// The table rests on Qt's shaping being that of characters and their pairs, which a
// font may break, and on the font engine drawing glyphs at a scale as QStaticText has
// them drawn; both ways must draw a text of all characters alike.
bool CaptionLayout::tableMatchesStaticText(qreal scale)
{
    QString line(QLatin1String(Table::characters, Table::size));
    QString reversed = line;
    std::reverse(reversed.begin(), reversed.end());
    const QString text = line + QLatin1Char('\n') + reversed;
    const QPointF topLeft(2.3, 2.6);
    const QFontMetricsF metrics(m_font);
    const QSizeF size(
        metrics.horizontalAdvance(line) + 2 * metrics.maxWidth() + 8, 3 * metrics.lineSpacing() + 8);
    QImage images[2];
    for (QImage &image : images) {
        image = QImage((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
    }
    {
        QPainter painter(&images[0]);
        painter.setFont(m_font);
        painter.drawStaticText(topLeft, staticTextOf(text));
    }
    {
        QPainter painter(&images[1]);
        painter.setFont(m_font);
        Canvas canvas;
        canvas.toDevice = painter.deviceTransform();
        canvas.drawable = images[1].rect();
        drawFromTable(&painter, topLeft, text, canvas);
    }
    return images[0] == images[1];
}

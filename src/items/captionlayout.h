// Draws the text of object captions with the pixels QStaticText would give, at a
// fraction of its cost. A caption holds only a few distinct characters (digits, the
// letters of its field names, signs and separators), so each of them is shaped once
// per font: its glyph, and its advance before every other character as Qt's shaper
// gives it, kerning included. A caption's glyphs and their places are then table
// look-ups. A text with any other character, a font whose shaping the table cannot
// repeat, and a painter that does not draw on a raster device, scaled evenly, in the
// table's font take QStaticText.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QStaticText>
#include <QTransform>
#include <QVarLengthArray>
#include <QVector>

#include <memory>

class QPainter;

class CaptionLayout
{
public:
    enum class Path { Table, StaticText };

    explicit CaptionLayout(const QFont &font);
    ~CaptionLayout();
    CaptionLayout(const CaptionLayout &) = delete;
    CaptionLayout &operator=(const CaptionLayout &) = delete;

    // A painter set up for captions: the transform from its former coordinates to its
    // present ones; whether texts of the table's characters are drawn from the table (the
    // painter draws on a raster device at a scale the table was checked at, in the font
    // QStaticText would lay out in); and then the transform from its present coordinates
    // to device pixels and the device pixels outside of which it changes none.
    struct Canvas
    {
        QTransform fromFormer;
        bool fromTable = false;
        QTransform toDevice;
        QRectF drawable;
    };
    // Sets the painter to this layout's font and resets its world transform, as captions
    // keep their size in pixels whatever it is; what the device adds (a widget's offset in
    // its window, a scaled screen's device pixel ratio) stays.
    Canvas setUp(QPainter *painter);

    // Draws text, lines separated by '\n', with its top left corner at topLeft, in the
    // painter's pen, on a painter set up for canvas. Glyphs that would fall wholly outside
    // its drawable area are left out. Returns the path taken.
    Path draw(QPainter *painter, const QPointF &topLeft, const QString &text, const Canvas &canvas);

    const QFont &font() const { return m_font; }
    // Whether texts of the table's characters can be drawn from the table in this font;
    // worked out on first use.
    bool hasTable();
    // Texts drawn so far, of them through QStaticText, and of those laid out anew.
    int draws() const { return m_draws; }
    int staticTextDraws() const { return m_staticTextDraws; }
    int staticTextLayouts() const { return m_staticTextLayouts; }
    // Glyphs handed to the painter from the table.
    qint64 glyphsDrawn() const { return m_glyphsDrawn; }
    // QStaticText layouts kept for texts drawn again.
    int keptLayoutCount() const;

private:
    struct Table;
    class KeptLayouts;
    // Draws from the table; false, drawing nothing, for a character outside it.
    bool drawFromTable(QPainter *painter, const QPointF &topLeft, const QString &text, const Canvas &canvas);
    void drawStaticText(QPainter *painter, const QPointF &topLeft, const QString &text);
    // Whether the table serves a painter with this transform to its device.
    bool servesScale(const QTransform &toDevice);
    bool tableMatchesStaticText(qreal scale);

    // The largest scale drawn from the table.
    static constexpr qreal maxScale = 8;
    static constexpr int maxScaleChecks = 8;
    struct ScaleCheck
    {
        qreal scale;
        bool matches;
    };

    QFont m_font;
    std::unique_ptr<const Table> m_table;
    bool m_tableTried = false;
    QVarLengthArray<ScaleCheck, maxScaleChecks> m_scaleChecks;
    // Scratch for one text at a time.
    QVector<quint32> m_glyphs;
    QVector<QPointF> m_positions;
    QGlyphRun m_run;
    QStaticText m_staticText;
    // Made on the first text drawn through QStaticText.
    std::unique_ptr<KeptLayouts> m_keptLayouts;
    int m_draws = 0;
    int m_staticTextDraws = 0;
    int m_staticTextLayouts = 0;
    qint64 m_glyphsDrawn = 0;
};

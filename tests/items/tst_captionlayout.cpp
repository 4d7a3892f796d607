// Captions drawn from the glyph table against the same texts drawn by QStaticText:
// the same pixels at every place and in every font, and QStaticText for what the
// table does not hold.
#include "items/captionlayout.h"

#include <QPainter>
#include <QPicture>
#include <QWidget>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(CaptionLayout::Path)

namespace {

// Places on a fractional, an integral and a negative pixel, where Qt's 1/64 pixel grid
// cuts differently, and some where the image's edges cut the text.
const QPointF places[] = {
    {10.3, 10.7}, {10, 10}, {-3.4, 5.2}, {7.99, -2.015}, {0.5, 30.25}, {-90.6, 3.5}, {400.5, 40.25}};

// Pixels that differ, and where the first one is.
QString difference(const QImage &actual, const QImage &expected)
{
    int count = 0;
    QPoint first;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
        }
    }
    return count
        ? QStringLiteral("%1 pixels differ, the first at (%2, %3)").arg(count).arg(first.x()).arg(first.y())
        : QString();
}

// Device pixel ratios of scaled screens: Qt 5's rounded ones, those of Windows' scales
// passed through, and others, whose products with glyph places Qt rounds.
const qreal scales[] = {1, 1.1, 1.25, 4.0 / 3, 1.5, 1.75, 2, 3};

// Equal but for what mapping a clip to a scaled device and back costs.
bool nearlyEqual(const QRectF &a, const QRectF &b)
{
    const qreal d = 1e-2;
    return qAbs(a.left() - b.left()) < d && qAbs(a.top() - b.top()) < d && qAbs(a.right() - b.right()) < d &&
        qAbs(a.bottom() - b.bottom()) < d;
}

QImage blank(qreal scale = 1)
{
    QImage image(qRound(520 * scale), qRound(60 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
}

void drawStaticText(QPainter *painter, const QPointF &topLeft, QString text)
{
    QStaticText staticText(text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator)));
    staticText.setTextFormat(Qt::PlainText);
    painter->drawStaticText(topLeft, staticText);
}

// Paints with the given function on every paint event, as a view's viewport does.
class PaintedWidget : public QWidget
{
public:
    std::function<void(QPainter *)> paintWith;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintWith(&painter);
    }
};

} // namespace

class CaptionLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsStaticText_data();
    void sameAsStaticText();
    void sameAsStaticTextInAWidget();
    void pathByDevice_data();
    void pathByDevice();
    void keptLayouts_data();
    void keptLayouts();
    void staticTextOnAPicture();
};

void CaptionLayoutTest::sameAsStaticText_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    QTest::addColumn<CaptionLayout::Path>("path");

    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSize(11);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(10);
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(15);
    bold.setBold(true);
    const QPair<const char *, QFont> fonts[] = {
        {"default font", QFont()}, {"serif 11 pt", serif}, {"mono 10 px", mono}, {"bold 15 px", bold}};

    const QPair<const char *, QString> tableTexts[] = {
        {"car", "id=7,x=12.5,y=-3,angle=90\nspeed=13.9 m/s,length=4.5 m"},
        {"exponent", "id=123456,x=0.333333,y=1.23457e+06,angle=-0.25\nspeed=0 m/s,length=18.75 m"},
        {"negative", "id=-2147483648,x=-1e-05,y=-0,angle=-179.999\nspeed=-5 m/s,length=0 m"},
        {"long id",
            "id=2147483647,x=9.87654e+123,y=-8.88889e-300,angle=360\nspeed=1e-300 m/s,length=0.001 m"},
        {"zeros", "id=0,x=0,y=0,angle=0\nspeed=0 m/s,length=0 m"},
        {"empty values", "id=,x=,y=,angle=\nspeed= m/s,length= m"},
        // Pairs that these fonts kern.
        {"kerned pairs", "y.y,y-x-ex\nxe-yay"},
    };
    const QPair<const char *, QString> otherTexts[] = {
        {"infinity", "id=7,x=inf,y=-3,angle=90\nspeed=13.9 m/s,length=4.5 m"},
        {"degree sign", QString::fromUtf8("id=7,x=12.5,y=-3,angle=90°\nspeed=13.9 m/s,length=4.5 m")},
        {"capital", "ID=7,x=12.5,y=-3,angle=90\nspeed=13.9 m/s,length=4.5 m"},
        {"three lines", "id=7\nx=12.5\ny=-3"},
    };
    for (const auto &font : fonts) {
        for (const auto &text : tableTexts)
            QTest::addRow("%s, %s", font.first, text.first)
                << font.second << text.second << CaptionLayout::Path::Table;
        for (const auto &text : otherTexts)
            QTest::addRow("%s, %s", font.first, text.first)
                << font.second << text.second << CaptionLayout::Path::StaticText;
    }
}

void CaptionLayoutTest::sameAsStaticText()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QFETCH(CaptionLayout::Path, path);

    CaptionLayout layout(font);
    QVERIFY(layout.hasTable());
    for (const qreal scale : scales) {
        for (const QRect &clip : {QRect(), QRect(60, 8, 200, 20)}) {
            for (const QPointF &at : places) {
                QImage expected = blank(scale);
                QImage actual = blank(scale);
                {
                    QPainter painter(&expected);
                    painter.setFont(font);
                    painter.setPen(Qt::darkBlue);
                    if (clip.isValid())
                        painter.setClipRect(clip);
                    drawStaticText(&painter, at, text);
                }
                {
                    QPainter painter(&actual);
                    painter.setPen(Qt::darkBlue);
                    if (clip.isValid())
                        painter.setClipRect(clip);
                    const CaptionLayout::Canvas canvas = layout.setUp(&painter);
                    QVERIFY(canvas.fromTable);
                    const QRectF device(QPointF(), actual.size());
                    QVERIFY(nearlyEqual(canvas.drawable,
                        clip.isValid() ? QTransform::fromScale(scale, scale).mapRect(QRectF(clip)) : device));
                    QCOMPARE(layout.draw(&painter, canvas.fromFormer.map(at), text, canvas), path);
                }
                const QString differs = difference(actual, expected);
                QVERIFY2(differs.isEmpty(),
                    qPrintable(QStringLiteral("scale %1, at (%2, %3)%4: %5")
                                   .arg(scale)
                                   .arg(at.x())
                                   .arg(at.y())
                                   .arg(clip.isValid() ? QStringLiteral(", clipped") : QString())
                                   .arg(differs)));
            }
        }
    }
    QCOMPARE(layout.staticTextDraws(), path == CaptionLayout::Path::Table ? 0 : layout.draws());
}

// A widget's painter adds the widget's offset in its window, scaled by the window's
// device pixel ratio, and clips to what is to be painted.
void CaptionLayoutTest::sameAsStaticTextInAWidget()
{
    const QString text =
        QStringLiteral("id=123456,x=0.333333,y=1.23457e+06,angle=-0.25\nspeed=0 m/s,length=18.75 m");
    CaptionLayout layout((QFont()));
    PaintedWidget widget;
    widget.resize(520, 60);
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        for (const QRegion &region : {QRegion(), QRegion(40, 0, 150, 22) + QRegion(250, 30, 80, 30)}) {
            for (const QPoint offset : {QPoint(3, 5), QPoint(-7, 2)}) {
                for (const QPointF &at : places) {
                    QImage expected = blank(scale);
                    widget.paintWith = [&](QPainter *painter) {
                        painter->setFont(layout.font());
                        drawStaticText(painter, at, text);
                    };
                    widget.render(&expected, offset, region);
                    QImage actual = blank(scale);
                    CaptionLayout::Path path = CaptionLayout::Path::StaticText;
                    widget.paintWith = [&](QPainter *painter) {
                        const CaptionLayout::Canvas canvas = layout.setUp(painter);
                        path = layout.draw(painter, canvas.fromFormer.map(at), text, canvas);
                    };
                    widget.render(&actual, offset, region);
                    QCOMPARE(path, CaptionLayout::Path::Table);
                    const QString differs = difference(actual, expected);
                    QVERIFY2(differs.isEmpty(),
                        qPrintable(QStringLiteral("scale %1, %2offset (%3, %4), at (%5, %6): %7")
                                       .arg(scale)
                                       .arg(region.isEmpty() ? QString() : QStringLiteral("a region, "))
                                       .arg(offset.x())
                                       .arg(offset.y())
                                       .arg(at.x())
                                       .arg(at.y())
                                       .arg(differs)));
                }
            }
        }
    }
}

// The table serves a device of any even scale up to the largest it checks; not where a
// device's resolution makes the font anew, on Qt 6.
void CaptionLayoutTest::pathByDevice_data()
{
    QTest::addColumn<qreal>("devicePixelRatio");
    QTest::addColumn<int>("dotsPerInch");
    QTest::addColumn<CaptionLayout::Path>("path");

    QTest::newRow("device pixel ratio 2") << 2.0 << 0 << CaptionLayout::Path::Table;
    QTest::newRow("device pixel ratio 1.1") << 1.1 << 0 << CaptionLayout::Path::Table;
    QTest::newRow("device pixel ratio 9") << 9.0 << 0 << CaptionLayout::Path::StaticText;
    // Qt 5's QStaticText lays out for the default resolution whatever the device's, Qt 6's
    // for the device's.
    QTest::newRow("image of 192 dpi")
        << 1.0 << 192
        << (QT_VERSION < QT_VERSION_CHECK(6, 0, 0) ? CaptionLayout::Path::Table
                                                   : CaptionLayout::Path::StaticText);
}

void CaptionLayoutTest::pathByDevice()
{
    QFETCH(qreal, devicePixelRatio);
    QFETCH(int, dotsPerInch);
    QFETCH(CaptionLayout::Path, path);

    const QString text = QStringLiteral("id=7,x=12.5,y=-3,angle=90\nspeed=13.9 m/s,length=4.5 m");
    CaptionLayout layout((QFont()));
    QImage expected = blank(devicePixelRatio);
    if (dotsPerInch) {
        expected.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
        expected.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    }
    const QImage blankImage = expected;
    {
        QPainter painter(&expected);
        painter.setFont(layout.font());
        drawStaticText(&painter, places[0], text);
    }
    // Drawn again, from a kept layout where QStaticText serves.
    for (int drawing = 0; drawing < 3; ++drawing) {
        QImage actual = blankImage;
        {
            QPainter painter(&actual);
            const CaptionLayout::Canvas canvas = layout.setUp(&painter);
            QCOMPARE(canvas.fromTable, path == CaptionLayout::Path::Table);
            QCOMPARE(layout.draw(&painter, canvas.fromFormer.map(places[0]), text, canvas), path);
        }
        QVERIFY2(difference(actual, expected).isEmpty(), qPrintable(difference(actual, expected)));
    }
}

// Where QStaticText serves, a text drawn again (a standing object's caption) is not laid
// out again; a new one (a moving object's) is, and leaves no layout behind; what is kept
// is bounded.
void CaptionLayoutTest::keptLayouts_data()
{
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("standing");
    QTest::addColumn<int>("moving");
    QTest::addColumn<int>("layouts");
    QTest::addColumn<int>("fewestKept");
    QTest::addColumn<int>("mostKept");

    // Laid out when first drawn and when first drawn again, then kept.
    QTest::newRow("standing") << 4 << 1 << 0 << 2 << 1 << 1;
    QTest::newRow("moving") << 4 << 0 << 50 << 200 << 0 << 0;
    QTest::newRow("standing among moving") << 4 << 100 << 3000 << 12200 << 100 << 100;
    // More than can be kept: each laid out at every drawing, as without keeping.
    QTest::newRow("too many standing") << 3 << 5000 << 0 << 15000 << 1 << 2048;
}

void CaptionLayoutTest::keptLayouts()
{
    QFETCH(int, rounds);
    QFETCH(int, standing);
    QFETCH(int, moving);
    QFETCH(int, layouts);
    QFETCH(int, fewestKept);
    QFETCH(int, mostKept);

    CaptionLayout layout((QFont()));
    QImage image = blank();
    QPainter painter(&image);
    const CaptionLayout::Canvas canvas = layout.setUp(&painter);
    // Texts of a character the table does not hold.
    const auto text = [](int id, int round) {
        return QStringLiteral("id=%1,x=%2,y=inf,angle=90\nspeed=13.9 m/s,length=4.5 m").arg(id).arg(round);
    };
    for (int round = 0; round < rounds; ++round) {
        for (int id = 0; id < standing; ++id)
            layout.draw(&painter, QPointF(), text(id, -1), canvas);
        for (int id = 0; id < moving; ++id)
            layout.draw(&painter, QPointF(), text(id, round), canvas);
    }
    QCOMPARE(layout.staticTextDraws(), rounds * (standing + moving));
    QCOMPARE(layout.staticTextLayouts(), layouts);
    QVERIFY2(layout.keptLayoutCount() >= fewestKept && layout.keptLayoutCount() <= mostKept,
        qPrintable(QString::number(layout.keptLayoutCount())));
}

// A recording device holds no pixels: QStaticText records the text.
void CaptionLayoutTest::staticTextOnAPicture()
{
    CaptionLayout layout((QFont()));
    QPicture picture;
    QPainter painter(&picture);
    const CaptionLayout::Canvas canvas = layout.setUp(&painter);
    QVERIFY(!canvas.fromTable);
    QCOMPARE(
        layout.draw(&painter, QPointF(), QStringLiteral("id=7"), canvas), CaptionLayout::Path::StaticText);
}

QTEST_MAIN(CaptionLayoutTest)
#include "tst_captionlayout.moc"

// Draws the window's pictures and the application icon, and writes them in
// the sizes and colour depths the window and its resources expect, each
// bitmap also at double size for screens of pixel ratio 2 ("@2x"). Run it
// through regenerate.sh; its output is committed, so a normal build never
// needs it.
#include "indexed_image.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using artwork::IndexedImage;

// Window positions in pixels: dialog units times 6/4 across and 13/8 down,
// rounded to the nearest pixel as the dialog manager places controls.
const QSize kBackgroundSize(380, 437);
const int kLampPicture = 108;
const QColor kDialogGrey(0xf0, 0xf0, 0xf0);

struct Lamp {
    int bitmapId;
    QPoint topLeft;   // where the lit picture sits over the background
    QPointF centre;   // of the lens, on the housing's axis
    QColor hot;       // centre of a lit lens
    QColor body;      // lit lens
    QColor rim;       // edge of a lit lens
    QColor darkCentre; // unlit lens, tinted by its coloured glass
    QColor darkEdge;
};

// Red and amber sit at x 137 (91 units), a pixel right of their lens's box, so
// their pictures hold the lens one pixel left of centre.
const Lamp kRed{147, {137, 60}, {190, 114}, QColor(0xff, 0xf1, 0xd8), QColor(0xff, 0x2a, 0x1c), QColor(0xa8, 0x0a, 0x08),
                QColor(0x5c, 0x1a, 0x17), QColor(0x24, 0x08, 0x07)};
const Lamp kAmber{148, {137, 180}, {190, 234}, QColor(0xff, 0xfa, 0xdc), QColor(0xff, 0xa8, 0x00), QColor(0xc4, 0x5c, 0x00),
                  QColor(0x5a, 0x3a, 0x0c), QColor(0x22, 0x14, 0x04)};
const Lamp kGreen{146, {135, 302}, {189, 356}, QColor(0xee, 0xff, 0xf6), QColor(0x12, 0xe0, 0x8c), QColor(0x00, 0x84, 0x52),
                  QColor(0x12, 0x44, 0x30), QColor(0x05, 0x1a, 0x12)};
const Lamp *const kLamps[] = {&kRed, &kAmber, &kGreen};

// Lamp geometry, radii from the lamp centre.
const double kLensRadius = 43.5;
const double kBezelRadius = 50.0;
const double kVisorInner = 49.0;
const double kVisorOuter = 59.0;
const double kVisorLift = 5.0; // outer edge raised: the hood is deeper at the top
const double kGlowRadius = 53.0; // stays inside the 108 x 108 picture

// Signal housing and its backing board.
const QRectF kHousing(122, 46, 136, 378);
const QRectF kBackboard(94, 20, 192, 412);

// Pedestrian pictures: walk at (380, 325), the others at (381, 325). The
// frame is placed in window coordinates so that all three line up.
const QPoint kWalkAt(380, 325);
const QSize kWalkSize(125, 124);
const QPoint kDontWalkAt(381, 325);
const QSize kDontWalkSize(125, 125);
const QPoint kPedDarkAt(381, 325);
const QSize kPedDarkSize(125, 124);
const QRectF kPedFrame(381, 325, 123, 124);
const QRect kPedRegion(380, 325, 126, 125); // union of the three pictures
const QColor kWalkGreen(0x35, 0xf0, 0x9a);
const QColor kHandOrange(0xff, 0x8c, 0x1a);

const QSize kBannerSize(380, 61);

QColor housingLight() { return QColor(0x48, 0x4e, 0x55); }
QColor housingDark() { return QColor(0x1e, 0x21, 0x25); }

QPainterPath circle(QPointF c, double r)
{
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

// Separable box blur, three passes, on a premultiplied image.
QImage blurred(const QImage &source, int radius)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    std::vector<int> line;
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> QRgb & {
                const int x = horizontal ? i : l, y = horizontal ? l : i;
                return reinterpret_cast<QRgb *>(img.scanLine(y))[x];
            };
            std::vector<QRgb> copy(n);
            for (int i = 0; i < n; ++i)
                copy[i] = at(i);
            for (int i = 0; i < n; ++i) {
                int sum[4] = {0, 0, 0, 0}, count = 0;
                for (int k = i - radius; k <= i + radius; ++k) {
                    const QRgb c = (k >= 0 && k < n) ? copy[k] : 0u;
                    sum[0] += qAlpha(c);
                    sum[1] += qRed(c);
                    sum[2] += qGreen(c);
                    sum[3] += qBlue(c);
                    ++count;
                }
                at(i) = qRgba(sum[1] / count, sum[2] / count, sum[3] / count, sum[0] / count);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return img;
}

// ---------------------------------------------------------------- signal head

void drawBackboard(QPainter &p)
{
    // A black board with a pale retroreflective border, as on many roadside heads.
    QPainterPath board;
    board.addRoundedRect(kBackboard, 16, 16);
    p.fillPath(board, QColor(0xc9, 0xa0, 0x12));
    QPainterPath inner;
    inner.addRoundedRect(kBackboard.adjusted(6, 6, -6, -6), 11, 11);
    QLinearGradient face(kBackboard.topLeft(), kBackboard.bottomLeft());
    face.setColorAt(0, QColor(0x1c, 0x1c, 0x1e));
    face.setColorAt(1, QColor(0x0c, 0x0c, 0x0d));
    p.fillPath(inner, face);
    // Soft outline so the board sits on the white page.
    p.setPen(QPen(QColor(0x8a, 0x6c, 0x08), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(kBackboard.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QLinearGradient stripe(kBackboard.topLeft(), kBackboard.topRight());
    stripe.setColorAt(0, QColor(0xff, 0xe0, 0x5a, 120));
    stripe.setColorAt(0.5, QColor(0xff, 0xe0, 0x5a, 0));
    p.setPen(QPen(QBrush(stripe), 1.0));
    p.drawRoundedRect(kBackboard.adjusted(2.5, 2.5, -2.5, -2.5), 14, 14);
}

void drawHousing(QPainter &p)
{
    QPainterPath body;
    body.addRoundedRect(kHousing, 12, 12);
    QLinearGradient shade(kHousing.topLeft(), kHousing.topRight());
    shade.setColorAt(0, housingLight());
    shade.setColorAt(0.35, QColor(0x33, 0x38, 0x3d));
    shade.setColorAt(1, housingDark());
    p.fillPath(body, shade);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x62, 0x69, 0x70), 1.0));
    p.drawRoundedRect(kHousing.adjusted(1.5, 1.5, -1.5, -1.5), 10.5, 10.5);

    // Seams between the three lamp sections.
    for (double y : {174.5, 295.5}) {
        p.setPen(QPen(QColor(0x12, 0x14, 0x16), 1.0));
        p.drawLine(QPointF(kHousing.left() + 2, y), QPointF(kHousing.right() - 2, y));
        p.setPen(QPen(QColor(0x5a, 0x60, 0x66), 1.0));
        p.drawLine(QPointF(kHousing.left() + 2, y + 1), QPointF(kHousing.right() - 2, y + 1));
    }

    // Door screws in the corners of each section.
    const double sectionTop[] = {kHousing.top(), 175.5, 296.5};
    const double sectionBottom[] = {174.5, 295.5, kHousing.bottom()};
    for (int s = 0; s < 3; ++s)
        for (double x : {kHousing.left() + 9.0, kHousing.right() - 9.0})
            for (double y : {sectionTop[s] + 9.0, sectionBottom[s] - 9.0}) {
                QRadialGradient head(QPointF(x - 0.8, y - 0.8), 2.6);
                head.setColorAt(0, QColor(0xa8, 0xae, 0xb4));
                head.setColorAt(1, QColor(0x3a, 0x3e, 0x42));
                p.setPen(Qt::NoPen);
                p.setBrush(head);
                p.drawEllipse(QPointF(x, y), 2.4, 2.4);
            }
}

void drawLens(QPainter &p, const Lamp &lamp, bool lit)
{
    const QPointF c = lamp.centre;
    p.setPen(Qt::NoPen);

    // Bezel: a dark ring that holds the lens.
    QRadialGradient bezel(c, kBezelRadius);
    bezel.setColorAt(kLensRadius / kBezelRadius, QColor(0x05, 0x05, 0x06));
    bezel.setColorAt(0.95, QColor(0x26, 0x29, 0x2c));
    bezel.setColorAt(1.0, QColor(0x10, 0x11, 0x12));
    p.setBrush(bezel);
    p.drawEllipse(c, kBezelRadius, kBezelRadius);

    if (lit) {
        // Light spilling onto the bezel below the visor.
        QColor spill = lamp.body;
        QRadialGradient glow(c, kGlowRadius);
        spill.setAlpha(200);
        glow.setColorAt(kLensRadius / kGlowRadius, spill);
        spill.setAlpha(60);
        glow.setColorAt((kLensRadius + 4) / kGlowRadius, spill);
        spill.setAlpha(0);
        glow.setColorAt(1.0, spill);
        p.setBrush(glow);
        p.drawEllipse(c, kGlowRadius, kGlowRadius);

        QRadialGradient lens(c + QPointF(-3, -5), kLensRadius + 4);
        lens.setColorAt(0.0, lamp.hot);
        lens.setColorAt(0.12, lamp.hot);
        lens.setColorAt(0.5, lamp.body);
        lens.setColorAt(0.88, lamp.body.darker(112));
        lens.setColorAt(1.0, lamp.rim);
        p.setBrush(lens);
    } else {
        QRadialGradient lens(c + QPointF(-6, -8), kLensRadius + 8);
        lens.setColorAt(0.0, lamp.darkCentre);
        lens.setColorAt(1.0, lamp.darkEdge);
        p.setBrush(lens);
    }
    p.drawEllipse(c, kLensRadius, kLensRadius);

    // Fresnel rings moulded into the glass.
    p.setBrush(Qt::NoBrush);
    for (double r = 8; r < kLensRadius - 2; r += 6) {
        p.setPen(QPen(QColor(255, 255, 255, lit ? 34 : 14), 1.0));
        p.drawEllipse(c, r, r);
        p.setPen(QPen(QColor(0, 0, 0, lit ? 22 : 30), 1.0));
        p.drawEllipse(c, r + 1.2, r + 1.2);
    }

    // The hood shades the top of the glass.
    p.save();
    p.setClipPath(circle(c, kLensRadius));
    QLinearGradient hoodShade(c + QPointF(0, -kLensRadius), c + QPointF(0, -kLensRadius * 0.35));
    hoodShade.setColorAt(0, QColor(0, 0, 0, lit ? 70 : 120));
    hoodShade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(c.x() - kLensRadius, c.y() - kLensRadius, 2 * kLensRadius, kLensRadius), hoodShade);
    p.restore();

    // Sky reflection on the upper left of the glass.
    p.setPen(Qt::NoPen);
    p.save();
    p.setClipPath(circle(c, kLensRadius - 1));
    QPainterPath crescent = circle(c, kLensRadius - 3).subtracted(circle(c + QPointF(5, 7), kLensRadius - 3));
    QLinearGradient sheen(c + QPointF(-kLensRadius, -kLensRadius), c);
    sheen.setColorAt(0, QColor(255, 255, 255, lit ? 150 : 95));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(crescent, sheen);
    QRadialGradient spot(c + QPointF(-16, -19), 9);
    spot.setColorAt(0, QColor(255, 255, 255, lit ? 200 : 120));
    spot.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(spot);
    p.drawEllipse(c + QPointF(-16, -19), 9, 9);
    p.restore();
}

// The visor: a hood round the top and both sides of the lens, open at the
// bottom. Its outer edge sits a little higher than the lens centre so the
// hood reads as projecting towards the viewer.
void drawVisor(QPainter &p, const Lamp &lamp)
{
    const QPointF c = lamp.centre;
    const QPointF outerCentre = c + QPointF(0, -kVisorLift);
    QPainterPath wedge;
    wedge.moveTo(c);
    const double from = -34.0, to = 214.0; // degrees, counter-clockwise from 3 o'clock
    for (double a = from; a <= to + 0.01; a += 4.0) {
        const double rad = a * std::numbers::pi / 180.0;
        wedge.lineTo(c + QPointF(std::cos(rad), -std::sin(rad)) * 90.0);
    }
    wedge.closeSubpath();
    const QPainterPath ring = circle(outerCentre, kVisorOuter).subtracted(circle(c, kVisorInner)).intersected(wedge);

    // Soft shadow of the hood on the housing.
    p.save();
    p.translate(1.5, 2.5);
    p.fillPath(ring, QColor(0, 0, 0, 70));
    p.restore();

    QLinearGradient shade(c + QPointF(-kVisorOuter, -kVisorOuter), c + QPointF(kVisorOuter, kVisorOuter * 0.7));
    shade.setColorAt(0, QColor(0x3a, 0x40, 0x46));
    shade.setColorAt(0.4, QColor(0x1a, 0x1d, 0x20));
    shade.setColorAt(1, QColor(0x0c, 0x0d, 0x0e));
    p.fillPath(ring, shade);
    p.save();
    p.setClipPath(ring);
    p.setBrush(Qt::NoBrush);
    // Lit outer lip, and the dark inside of the hood towards the lens.
    QLinearGradient lip(c + QPointF(-kVisorOuter, -kVisorOuter), c + QPointF(kVisorOuter * 0.6, 0));
    lip.setColorAt(0, QColor(0xb4, 0xbc, 0xc4, 220));
    lip.setColorAt(1, QColor(0x50, 0x56, 0x5c, 120));
    p.setPen(QPen(QBrush(lip), 1.6));
    p.drawEllipse(outerCentre, kVisorOuter - 1.0, kVisorOuter - 1.0);
    QRadialGradient inside(c, kVisorInner + 7);
    inside.setColorAt(kVisorInner / (kVisorInner + 7), QColor(0, 0, 0, 230));
    inside.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(inside);
    p.drawEllipse(c, kVisorInner + 7, kVisorInner + 7);
    p.restore();
}

// The whole background, with one lamp lit or none (lit < 0), drawn `scale`
// times the window's size.
QImage signalScene(int lit, int scale)
{
    QImage img(kBackgroundSize * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    drawBackboard(p);
    drawHousing(p);
    for (int i = 0; i < 3; ++i) {
        drawLens(p, *kLamps[i], i == lit);
        drawVisor(p, *kLamps[i]);
    }
    return img;
}

// ---------------------------------------------------------- pedestrian signal

QPainterPath walkingFigure(QPointF o)
{
    QPainterPath limbs;
    auto stroke = [&](std::initializer_list<QPointF> pts, double width) {
        QPainterPath line;
        auto it = pts.begin();
        line.moveTo(o + *it);
        for (++it; it != pts.end(); ++it)
            line.lineTo(o + *it);
        QPainterPathStroker s;
        s.setWidth(width);
        s.setCapStyle(Qt::RoundCap);
        s.setJoinStyle(Qt::RoundJoin);
        limbs = limbs.united(s.createStroke(line));
    };
    stroke({{1, -22}, {-2, 2}}, 13.0);                    // torso
    stroke({{1, -20}, {11, -9}, {19, 0}}, 7.0);           // front arm
    stroke({{-1, -19}, {-11, -8}, {-17, 2}}, 7.0);        // back arm
    stroke({{-1, 2}, {9, 18}, {17, 36}}, 9.5);            // front leg
    stroke({{-3, 2}, {-7, 19}, {-19, 33}}, 9.5);          // back leg
    stroke({{17, 36}, {23, 36}}, 6.0);                    // front foot
    return limbs.united(circle(o + QPointF(4, -38.5), 7.5)); // head
}

QPainterPath raisedHand(QPointF o)
{
    QPainterPath hand;
    auto capsule = [&](QPointF a, QPointF b, double width) {
        QPainterPath line;
        line.moveTo(o + a);
        line.lineTo(o + b);
        QPainterPathStroker s;
        s.setWidth(width);
        s.setCapStyle(Qt::RoundCap);
        hand = hand.united(s.createStroke(line));
    };
    hand.addRoundedRect(QRectF(o + QPointF(-17, -8), QSizeF(36, 38)), 10, 10); // palm
    const double top[] = {-33, -40, -37, -27};                             // index .. little
    for (int f = 0; f < 4; ++f) {
        const double x = -12.0 + f * 9.0;
        capsule({x, -2}, {x, top[f]}, 8.0);
    }
    capsule({-13, 18}, {-28, -4}, 9.0);                                    // thumb
    hand.addRoundedRect(QRectF(o + QPointF(-12, 28), QSizeF(27, 14)), 3, 3); // wrist
    // Thin dark lines between the fingers keep them apart.
    QPainterPath gaps;
    for (int f = 0; f < 3; ++f) {
        const double x = -7.5 + f * 9.0;
        gaps.addRect(QRectF(o + QPointF(x - 0.5, -42), QSizeF(1.0, 30)));
    }
    return hand.simplified().subtracted(gaps);
}

enum class PedSymbol { None, Walk, DontWalk };

// The pedestrian housing in window coordinates over kPedRegion, drawn
// `scale` times the window's size.
QImage pedestrianScene(PedSymbol symbol, int scale)
{
    QImage img(kPedRegion.size() * scale, QImage::Format_RGB32);
    img.fill(kDialogGrey);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-kPedRegion.topLeft());

    QPainterPath frame;
    frame.addRoundedRect(kPedFrame, 12, 12);
    p.fillPath(frame, QColor(0x2e, 0x33, 0x38));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x5c, 0x63, 0x6a), 1.0));
    p.drawRoundedRect(kPedFrame.adjusted(1.5, 1.5, -1.5, -1.5), 10.5, 10.5);
    QPainterPath face;
    face.addRoundedRect(kPedFrame.adjusted(6, 6, -6, -6), 7, 7);
    p.fillPath(face, QColor(0x06, 0x06, 0x07));

    const QPointF centre = kPedFrame.center() + QPointF(0, 1);
    if (symbol != PedSymbol::None) {
        const bool walk = symbol == PedSymbol::Walk;
        const QPainterPath shape = walk ? walkingFigure(centre + QPointF(-2, 0)) : raisedHand(centre + QPointF(4, 0));
        const QColor colour = walk ? kWalkGreen : kHandOrange;

        // Glow: the symbol blurred, kept inside the black face.
        QImage glow(img.size(), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.scale(scale, scale);
            g.translate(-kPedRegion.topLeft());
            g.fillPath(shape, colour);
        }
        glow = blurred(glow, 3 * scale);
        p.save();
        p.resetTransform();
        p.setClipPath(QTransform::fromScale(scale, scale).map(face.translated(-kPedRegion.topLeft())));
        p.setOpacity(walk ? 0.75 : 0.8);
        p.drawImage(0, 0, glow);
        p.restore();

        QLinearGradient fill(centre + QPointF(0, -40), centre + QPointF(0, 40));
        fill.setColorAt(0, colour.lighter(125));
        fill.setColorAt(1, colour);
        p.fillPath(shape, fill);
    }
    return img;
}

// ----------------------------------------------------------------- banner

QFont bannerFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QImage banner(int scale)
{
    QImage img(kBannerSize * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    QLinearGradient bg(0, 0, 0, kBannerSize.height());
    bg.setColorAt(0, QColor(0x2d, 0x33, 0x39));
    bg.setColorAt(1, QColor(0x17, 0x1a, 0x1e));
    p.fillRect(QRect(QPoint(0, 0), kBannerSize), bg);

    // Red, amber and green rule along the top edge.
    const int third = kBannerSize.width() / 3;
    p.fillRect(QRect(0, 0, third, 3), kRed.body);
    p.fillRect(QRect(third, 0, third, 3), kAmber.body);
    p.fillRect(QRect(2 * third, 0, kBannerSize.width() - 2 * third, 3), kGreen.body);

    // A small signal head as the logo.
    const QRectF head(16, 10, 18, 45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0b, 0x0c, 0x0d));
    p.drawRoundedRect(head.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    QLinearGradient shade(head.topLeft(), head.topRight());
    shade.setColorAt(0, QColor(0x55, 0x5c, 0x63));
    shade.setColorAt(1, QColor(0x26, 0x2a, 0x2e));
    p.setBrush(shade);
    p.drawRoundedRect(head, 4, 4);
    const QColor lamps[] = {kRed.body, QColor(0x5a, 0x3a, 0x0c), QColor(0x12, 0x44, 0x30)};
    for (int i = 0; i < 3; ++i) {
        const QPointF c(head.center().x(), head.top() + 8 + i * 14.5);
        if (i == 0) {
            QRadialGradient glow(c, 9);
            glow.setColorAt(0.5, QColor(0xff, 0x30, 0x20, 150));
            glow.setColorAt(1, QColor(0xff, 0x30, 0x20, 0));
            p.setBrush(glow);
            p.drawEllipse(c, 9, 9);
        }
        QRadialGradient lens(c + QPointF(-1, -1.5), 6);
        lens.setColorAt(0, i == 0 ? QColor(0xff, 0xe8, 0xd0) : lamps[i].lighter(140));
        lens.setColorAt(1, lamps[i]);
        p.setBrush(lens);
        p.drawEllipse(c, 5.5, 5.5);
    }

    p.setPen(QColor(0xf4, 0xf6, 0xf8));
    p.setFont(bannerFont(27, true));
    p.drawText(QPointF(46, 33), QStringLiteral("Brindel"));
    p.setPen(QColor(0xa9, 0xb2, 0xbb));
    p.setFont(bannerFont(11, false));
    p.drawText(QPointF(47.5, 50), QStringLiteral("Road-signal demonstration board  \u00b7  serial link"));
    return img;
}

// ------------------------------------------------------------------ icon

// A little signal head with all three lamps lit, drawn into a square of the
// given size. Small sizes drop the detail that would only blur.
QImage iconImage(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    const bool detailed = size >= 48;
    // 16 and 24 pixels (the small icon at 100 % and 150 %) are laid out on
    // whole pixels, so that their edges stay sharp.
    const QRectF body = size == 16   ? QRectF(3.5, 0, 9, 16)
                        : size == 24 ? QRectF(6, 0, 12, 24)
                                     : QRectF(8 * s, 0.5 * s, 16 * s, 31 * s);
    const double radius = size == 16 ? 2.0 : size == 24 ? 2.5 : 3.5 * s;

    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, QColor(0x58, 0x60, 0x68));
    shade.setColorAt(1, QColor(0x1c, 0x1f, 0x23));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(body, radius, radius);

    const Lamp *lamps[] = {&kRed, &kAmber, &kGreen};
    for (int i = 0; i < 3; ++i) {
        const double cy = size == 16 ? 3.0 + i * 5.0 : size == 24 ? 4.0 + i * 8.0 : (6.5 + i * 9.5) * s + 0.5 * s;
        const QPointF c(body.center().x(), cy);
        const double r = size == 16 ? 2.2 : size == 24 ? 3.0 : 3.6 * s;
        if (detailed) {
            p.setBrush(QColor(0x08, 0x08, 0x09));
            p.drawEllipse(c, r * 1.18, r * 1.18);
        }
        QRadialGradient lens(c + QPointF(-0.25 * r, -0.3 * r), r * 1.1);
        lens.setColorAt(0, lamps[i]->hot);
        lens.setColorAt(0.35, lamps[i]->body);
        lens.setColorAt(1, lamps[i]->rim);
        p.setBrush(lens);
        p.drawEllipse(c, r, r);
        if (detailed) {
            // Visor over the top of each lamp.
            p.save();
            p.setClipRect(QRectF(c.x() - 2 * r, c.y() - 2 * r, 4 * r, 2.3 * r));
            p.fillPath(circle(c + QPointF(0, -0.12 * r), r * 1.45).subtracted(circle(c, r * 1.18)),
                       QColor(0x12, 0x14, 0x16));
            p.restore();
            QRadialGradient spot(c + QPointF(-0.4 * r, -0.45 * r), 0.35 * r);
            spot.setColorAt(0, QColor(255, 255, 255, 170));
            spot.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(spot);
            p.drawEllipse(c + QPointF(-0.4 * r, -0.45 * r), 0.35 * r, 0.35 * r);
        }
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// ------------------------------------------------------------- output

QImage crop(const QImage &img, QPoint at, QSize size)
{
    return img.copy(QRect(at, size));
}

// A picture that lies over `base`: wherever it shows the same pixels as the
// unlit scene under it, it reuses the base picture's colours exactly, so that
// switching between them shows no seam.
IndexedImage overlay(const QImage &picture, const QImage &unlitUnder, const IndexedImage &baseUnder, int colours)
{
    std::vector<std::optional<QRgb>> pinned(static_cast<size_t>(picture.width()) * picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == unlitUnder.pixel(x, y))
                pinned[static_cast<size_t>(y) * picture.width() + x] = baseUnder.pixel(x, y);
    return artwork::reducePalette(picture, colours, pinned);
}

IndexedImage cropIndexed(const IndexedImage &img, QPoint at, QSize size)
{
    IndexedImage out;
    out.width = size.width();
    out.height = size.height();
    out.palette = img.palette;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            out.index.push_back(img.index[static_cast<size_t>(y + at.y()) * img.width + x + at.x()]);
    return out;
}

bool failed = false;

void check(bool ok, const QString &what)
{
    QTextStream(stdout) << (ok ? "ok    " : "FAIL  ") << what << '\n';
    failed = failed || !ok;
}

// Where bitmap `id` is written: "@2x" marks the double-size drawing, as Qt
// names the variants it picks for high pixel ratios.
QString bitmapPath(const QString &dir, int id, int scale)
{
    return QStringLiteral("%1/bitmaps/bmp%2%3.bmp").arg(dir).arg(id).arg(scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale));
}

void writeIndexed(const QString &path, const IndexedImage &img, int bits)
{
    check(artwork::writeIndexedBmp(path, img, bits),
          QStringLiteral("write %1 (%2 colours used of %3)").arg(path).arg(img.palette.size()).arg(1 << bits));
}

// Reads a written file back as the program will, and checks its size.
QImage reread(const QString &path, QSize expected)
{
    QImage img(path);
    check(!img.isNull() && img.size() == expected,
          QStringLiteral("read back %1 as %2 x %3").arg(path).arg(img.width()).arg(img.height()));
    return img;
}

// Every bitmap of the window, `scale` times its size.
void drawBitmaps(const QString &dir, int scale)
{
    auto path = [&](int id) { return bitmapPath(dir, id, scale); };

    // Background and the three lit lamps that cover its unlit ones.
    const QImage scene = signalScene(-1, scale);
    const IndexedImage background = artwork::reducePalette(scene, 256);
    writeIndexed(path(143), background, 8);
    for (int i = 0; i < 3; ++i) {
        const Lamp &lamp = *kLamps[i];
        const QPoint at = lamp.topLeft * scale;
        const QSize size(kLampPicture * scale, kLampPicture * scale);
        const IndexedImage lit = overlay(crop(signalScene(i, scale), at, size), crop(scene, at, size),
                                         cropIndexed(background, at, size), 256);
        writeIndexed(path(lamp.bitmapId), lit, 8);
    }

    // Dark lamp panel: shown when no lamp is lit, under the pedestrian pictures.
    QImage darkPanel(kLampPicture * scale, kLampPicture * scale, QImage::Format_RGB32);
    darkPanel.fill(QColor(0x06, 0x06, 0x07));
    writeIndexed(path(149), artwork::reducePalette(darkPanel, 256), 8);

    // Pedestrian pictures share one housing; its colours come from the dark one.
    const QImage pedDark = pedestrianScene(PedSymbol::None, scale);
    const IndexedImage pedBase = artwork::reducePalette(pedDark, 8);
    auto pedPicture = [&](PedSymbol symbol, QPoint at, QSize size, int colours) {
        const QPoint local = (at - kPedRegion.topLeft()) * scale;
        size *= scale;
        return overlay(crop(pedestrianScene(symbol, scale), local, size), crop(pedDark, local, size),
                       cropIndexed(pedBase, local, size), colours);
    };
    writeIndexed(path(142), pedPicture(PedSymbol::None, kPedDarkAt, kPedDarkSize, 16), 4);
    writeIndexed(path(131), pedPicture(PedSymbol::Walk, kWalkAt, kWalkSize, 16), 4);
    writeIndexed(path(130), pedPicture(PedSymbol::DontWalk, kDontWalkAt, kDontWalkSize, 256), 8);

    check(artwork::writeTrueColourBmp(path(151), banner(scale)), QStringLiteral("write ") + path(151));
}

// Reads the bitmaps back and checks that each lit lamp matches the
// background wherever it does not show the lamp itself, and that each
// pedestrian picture shows the dark panel's frame where the two overlap.
void checkBitmaps(const QString &dir, int scale)
{
    auto path = [&](int id) { return bitmapPath(dir, id, scale); };
    const QImage bg = reread(path(143), kBackgroundSize * scale);
    for (const Lamp *lamp : kLamps) {
        const QImage lit = reread(path(lamp->bitmapId), QSize(kLampPicture, kLampPicture) * scale);
        int differing = 0, outside = 0;
        for (int y = 0; y < lit.height(); ++y)
            for (int x = 0; x < lit.width(); ++x) {
                const QPointF window = QPointF(lamp->topLeft) + QPointF(x + 0.5, y + 0.5) / scale;
                const QPointF d = window - lamp->centre;
                if (std::hypot(d.x(), d.y()) <= kGlowRadius + 1)
                    continue;
                ++outside;
                differing += lit.pixel(x, y) != bg.pixel(lamp->topLeft * scale + QPoint(x, y));
            }
        check(differing == 0, QStringLiteral("lamp %1 matches the background outside its glow (%2 of %3 pixels differ)")
                                  .arg(path(lamp->bitmapId)).arg(differing).arg(outside));
    }
    reread(path(149), QSize(kLampPicture, kLampPicture) * scale);
    const QImage pedDark = reread(path(142), kPedDarkSize * scale);
    const struct {
        int id;
        QPoint at;
        QSize size;
    } symbols[] = {{131, kWalkAt, kWalkSize}, {130, kDontWalkAt, kDontWalkSize}};
    for (const auto &symbol : symbols) {
        const QImage shown = reread(path(symbol.id), symbol.size * scale);
        // The frame: the overlap with the dark panel, outside its black face.
        const QRect overlap = QRect(symbol.at, symbol.size).intersected(QRect(kPedDarkAt, kPedDarkSize));
        const QRectF face = kPedFrame.adjusted(6, 6, -6, -6);
        int differing = 0;
        for (int y = overlap.top() * scale; y < (overlap.bottom() + 1) * scale; ++y)
            for (int x = overlap.left() * scale; x < (overlap.right() + 1) * scale; ++x) {
                if (face.contains(QPointF(x + 0.5, y + 0.5) / scale))
                    continue;
                const QPoint window(x, y);
                differing += shown.pixel(window - symbol.at * scale) != pedDark.pixel(window - kPedDarkAt * scale);
            }
        check(differing == 0, QStringLiteral("%1 shows the dark panel's frame (%2 pixels differ)")
                                  .arg(path(symbol.id)).arg(differing));
    }
    reread(path(151), kBannerSize * scale);
}

// Sizes of the application icon: what Explorer, the taskbar and the title
// bar ask for at 100 % to 200 %, and the large view.
constexpr int kIconSizes[] = {16, 24, 32, 48, 256};

// The Windows icon: the 256-colour 32 and 16 pixel images first, then every
// size in 32-bit colour with alpha, which Windows prefers where it can show
// it. The desktop environments get the same drawings as PNG files, the
// largest as brindel.png, the others under icons/.
void writeIcons(const QString &dir)
{
    std::vector<artwork::IconEntry> entries = {{iconImage(32), 8}, {iconImage(16), 8}};
    for (int size : kIconSizes)
        entries.push_back({iconImage(size), 32});
    const QString iconPath = dir + QStringLiteral("/brindel.ico");
    check(artwork::writeIcon(iconPath, entries), QStringLiteral("write ") + iconPath);

    QImageReader reader(iconPath);
    check(reader.imageCount() == static_cast<int>(entries.size()),
          QStringLiteral("read back %1: %2 images").arg(iconPath).arg(reader.imageCount()));
    for (size_t i = 0; i < entries.size(); ++i) {
        reader.jumpToImage(static_cast<int>(i));
        const QImage image = reader.read();
        const QImage expected = entries[i].image.convertToFormat(QImage::Format_ARGB32);
        // The 256-colour ones only keep their shape; the others every pixel.
        const bool same = entries[i].bitsPerPixel == 32 ? image.convertToFormat(QImage::Format_ARGB32) == expected
                                                        : image.size() == expected.size();
        check(same, QStringLiteral("read back %1 image %2: %3 x %3, %4 bits")
                        .arg(iconPath).arg(i).arg(expected.width()).arg(entries[i].bitsPerPixel));
    }

    QDir().mkpath(dir + QStringLiteral("/icons"));
    for (int size : kIconSizes) {
        const QString pngPath = size == 256 ? dir + QStringLiteral("/brindel.png")
                                            : QStringLiteral("%1/icons/brindel-%2.png").arg(dir).arg(size);
        check(iconImage(size).save(pngPath, "PNG"), QStringLiteral("write ") + pngPath);
        reread(pngPath, QSize(size, size));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s <res directory> [preview.png]\n", qPrintable(args.value(0)));
        return 2;
    }
    const QString dir = QDir::cleanPath(args.at(1));
    QDir().mkpath(dir + QStringLiteral("/bitmaps"));

    for (int scale : {1, 2}) {
        drawBitmaps(dir, scale);
        checkBitmaps(dir, scale);
    }

    writeIcons(dir);
    if (args.size() > 2) {
        // The window as it looks with the red lamp and the walk symbol lit.
        auto bmp = [&](int id) { return QImage(bitmapPath(dir, id, 1)); };
        QImage window(524, 496, QImage::Format_RGB32);
        window.fill(kDialogGrey);
        QPainter p(&window);
        p.drawImage(0, 0, bmp(143));
        p.drawImage(kRed.topLeft, bmp(kRed.bitmapId));
        p.drawImage(0, 434, bmp(151));
        p.drawImage(kWalkAt, bmp(131));
        p.end();
        check(window.save(args.at(2)), QStringLiteral("write preview ") + args.at(2));
    }
    return failed ? 1 : 0;
}

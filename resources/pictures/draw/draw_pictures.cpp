// Draws Vaultrix's named pictures into PNG files named by their resource numbers.
// Not part of the CMake build: the PNGs it writes are committed under resources/pictures/.
// See README in this folder for how to rebuild them.
//
// Conventions the program's picture loader relies on:
// - A picture with a separate mask is written as an opaque image (colours not blended
//   with any background) plus a mask image, black where the picture shows and white where
//   it does not, greys on smooth edges.
// - A picture that is its own mask is drawn on white: dark ink shows, white vanishes.
// - A picture with white taken as transparent is drawn on pure white, and its ink avoids
//   pure white.
// - A picture with no mask carries its own alpha channel, except the stop icon, whose
//   painter applies masks to it (drawn on white).

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QString gOut;

// ---------------------------------------------------------------- palette

struct Accent {
    QColor top, bottom, ink;  // tile gradient, and the colour for ink on a light ground
};

const Accent kBlue{QColor(0x5c, 0x9c, 0xff), QColor(0x25, 0x63, 0xeb), QColor(0x25, 0x63, 0xeb)};
const Accent kGreen{QColor(0x3d, 0xd6, 0x9c), QColor(0x0b, 0x96, 0x69), QColor(0x0b, 0x96, 0x69)};
const Accent kRed{QColor(0xff, 0x80, 0x80), QColor(0xd6, 0x36, 0x3b), QColor(0xd6, 0x36, 0x3b)};
const Accent kAmber{QColor(0xfc, 0xc4, 0x4e), QColor(0xe0, 0x86, 0x00), QColor(0xd9, 0x80, 0x00)};
const Accent kViolet{QColor(0xa7, 0x8f, 0xff), QColor(0x6a, 0x4b, 0xe0), QColor(0x6a, 0x4b, 0xe0)};
const Accent kTeal{QColor(0x36, 0xd6, 0xc3), QColor(0x0b, 0x8f, 0x84), QColor(0x0b, 0x8f, 0x84)};
const Accent kSlate{QColor(0x93, 0xa3, 0xb8), QColor(0x47, 0x55, 0x69), QColor(0x47, 0x55, 0x69)};

const QColor kIdleTile(0xf6, 0xf8, 0xfb);
const QColor kIdleBorder(0xc6, 0xd0, 0xdd);
const QColor kIdleInk(0x5f, 0x6e, 0x84);
const QColor kIdleInkSoft(0xa9, 0xb4, 0xc4);
const QColor kSlateDark(0x2b, 0x38, 0x4e);
const QColor kAlmostWhite(0xfd, 0xfd, 0xfd);

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t),
                            float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

// ---------------------------------------------------------------- images and files

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage filled(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

void begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void save(const QImage& img, int number) {
    const QString file = gOut + "/" + QString::number(number) + ".png";
    if (!img.save(file, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// The colours of `img` without its alpha (pixels that are fully transparent become white),
// opaque: the picture half of a picture + mask pair.
QImage colourPart(const QImage& img) {
    QImage src = img.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x)
            d[x] = qAlpha(s[x]) == 0 ? qRgb(255, 255, 255) : (s[x] | 0xff000000u);
    }
    return out;
}

// The alpha of `img` as a mask: black where opaque, white where transparent.
QImage maskPart(const QImage& img) {
    QImage src = img.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* d = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x)
            d[x] = uchar(255 - qAlpha(s[x]));
    }
    return out;
}

// `img` flattened onto white (opaque).
QImage onWhite(const QImage& img) {
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

// Saves a picture with alpha as an opaque picture plus a mask picture.
void savePair(const QImage& img, int picture, int mask) {
    save(colourPart(img), picture);
    save(maskPart(img), mask);
}

// ---------------------------------------------------------------- shapes

// Paints `draw` on a transparent layer the size of the painter's device and lays the
// layer over what is there: cuts made inside the layer show what lies below.
void onLayer(QPainter& p, const std::function<void(QPainter&)>& draw) {
    QImage layer = blank(p.device()->width(), p.device()->height());
    {
        QPainter lp(&layer);
        begin(lp);
        draw(lp);
    }
    p.drawImage(0, 0, layer);
}

QPainterPath roundedRect(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void fillPath(QPainter& p, const QPainterPath& path, const QBrush& b) {
    p.setPen(Qt::NoPen);
    p.setBrush(b);
    p.drawPath(path);
}

void strokeLine(QPainter& p, QPointF a, QPointF b, const QColor& c, qreal w) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(a, b);
}

void disc(QPainter& p, QPointF c, qreal r, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawEllipse(c, r, r);
}

QFont boldFont(qreal px) {
    QFont f("DejaVu Sans");
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setBold(true);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    return f;
}

// Draws `text` centred on `c` (by its ink box, so glyphs sit visually centred).
void centredText(QPainter& p, QPointF c, const QString& text, const QFont& f, const QColor& col,
                 qreal letterSpacing = 0) {
    QFont font = f;
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(c.x() - box.center().x(), c.y() - box.center().y());
    fillPath(p, path, col);
}

// ---------------------------------------------------------------- glyphs

// Colours of one look of a glyph.
struct Look {
    QColor ink;       // main shape
    QColor inkSoft;   // secondary shape (the back of a folder, ...)
    QColor ground;    // what surrounds the glyph: lines cut into the ink use it
    QColor badge;     // the small disc of a badge
    QColor badgeInk;  // the sign on the badge
    // Draw the ground by cutting through the glyph (its layer is laid on the tile later),
    // so the tile's gradient shows in the cuts.
    bool cut = true;
};

// While it lives, what is painted in the ground colour cuts holes instead.
class GroundScope {
public:
    GroundScope(QPainter& p, const Look& L) : p_(p) {
        if (L.cut)
            p_.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    }
    ~GroundScope() { p_.setCompositionMode(QPainter::CompositionMode_SourceOver); }

private:
    QPainter& p_;
};

Look hotLook(const Accent& a) {
    const QColor ground = mix(a.top, a.bottom, 0.6);
    return {Qt::white, mix(Qt::white, ground, 0.35), ground, Qt::white, a.bottom};
}

Look idleLook(const Accent& a) {
    const QColor badge = mix(a.ink, kIdleInk, 0.35);
    return {kIdleInk, kIdleInkSoft, kIdleTile, badge, Qt::white};
}

void magnifier(QPainter& p, QPointF c, qreal r, qreal w, const QColor& col) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(col, w, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(c, r, r);
    const qreal k = 0.7071;
    const QPointF from(c.x() + (r + w * 0.35) * k, c.y() + (r + w * 0.35) * k);
    const QPointF to(c.x() + (r * 1.85) * k + w * 0.3, c.y() + (r * 1.85) * k + w * 0.3);
    strokeLine(p, from, to, col, w * 1.25);
}

// A magnifier with a ring of the ground colour around it, so it reads over another glyph.
void magnifierBadge(QPainter& p, QPointF c, qreal r, qreal w, const Look& L) {
    {
        GroundScope cut(p, L);
        p.setBrush(L.ground);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, r + w * 1.3, r + w * 1.3);
        const qreal k = 0.7071;
        strokeLine(p, QPointF(c.x() + r * k, c.y() + r * k),
                   QPointF(c.x() + (r * 1.85) * k + w * 0.3, c.y() + (r * 1.85) * k + w * 0.3), L.ground,
                   w * 1.25 + w * 2.2);
    }
    magnifier(p, c, r, w, L.ink);
}

// A small disc with "+" or "-" at `c`, cut out of what lies below by a ring of the ground.
void signBadge(QPainter& p, QPointF c, qreal r, const Look& L, char sign) {
    {
        GroundScope cut(p, L);
        disc(p, c, r + std::max<qreal>(1.2, r * 0.22), L.ground);
    }
    disc(p, c, r, L.badge);
    const qreal a = r * 0.52, w = std::max<qreal>(1.4, r * 0.34);
    strokeLine(p, QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()), L.badgeInk, w);
    if (sign == '+')
        strokeLine(p, QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a), L.badgeInk, w);
}

void gear(QPainter& p, QPointF c, qreal R, const Look& L) {
    const int teeth = 8;
    const qreal ro = R, ri = R * 0.74;
    const qreal step = 2 * M_PI / teeth;
    QPainterPath path;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step - M_PI / 2;
        const qreal pts[4][2] = {{a - step * 0.30, ri}, {a - step * 0.17, ro}, {a + step * 0.17, ro},
                                 {a + step * 0.30, ri}};
        for (int k = 0; k < 4; ++k) {
            const QPointF pt(c.x() + std::cos(pts[k][0]) * pts[k][1], c.y() + std::sin(pts[k][0]) * pts[k][1]);
            if (i == 0 && k == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
    }
    path.closeSubpath();
    p.setBrush(L.ink);
    p.setPen(QPen(L.ink, R * 0.10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    GroundScope cut(p, L);
    disc(p, c, R * 0.36, L.ground);
}

// A database: a cylinder of three stacked discs.
void cylinder(QPainter& p, const QRectF& box, const Look& L) {
    const qreal w = box.width(), h = box.height();
    const qreal e = std::min(w * 0.34, h * 0.30);  // ellipse height
    const QRectF top(box.left(), box.top(), w, e);
    QPainterPath body;
    body.addEllipse(top);
    body.addRect(QRectF(box.left(), box.top() + e / 2, w, h - e));
    body.addEllipse(QRectF(box.left(), box.bottom() - e, w, e));
    body.setFillRule(Qt::WindingFill);
    fillPath(p, body.simplified(), L.ink);
    const qreal lw = std::max<qreal>(1.0, w * 0.075);
    GroundScope cut(p, L);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(L.ground, lw, Qt::SolidLine, Qt::FlatCap));
    const qreal span = h - e;
    for (int i = 0; i < 3; ++i) {
        const qreal y = box.top() + span * i / 3.0;
        p.drawArc(QRectF(box.left(), y, w, e), 180 * 16, 180 * 16);
    }
}

// A closed folder.
void folder(QPainter& p, const QRectF& b, const QColor& back, const QColor& front) {
    const qreal w = b.width(), h = b.height();
    const qreal r = std::max<qreal>(1.0, w * 0.08);
    QPainterPath tab;
    tab.moveTo(b.left(), b.top() + r);
    tab.quadTo(b.left(), b.top(), b.left() + r, b.top());
    tab.lineTo(b.left() + w * 0.36, b.top());
    tab.lineTo(b.left() + w * 0.46, b.top() + h * 0.14);
    tab.lineTo(b.right() - r, b.top() + h * 0.14);
    tab.quadTo(b.right(), b.top() + h * 0.14, b.right(), b.top() + h * 0.14 + r);
    tab.lineTo(b.right(), b.bottom() - r);
    tab.lineTo(b.left(), b.bottom() - r);
    tab.closeSubpath();
    fillPath(p, tab, back);
    fillPath(p, roundedRect(QRectF(b.left(), b.top() + h * 0.26, w, h * 0.74), r), front);
}

// An open folder: the front leans out.
void openFolder(QPainter& p, const QRectF& b, const QColor& back, const QColor& front) {
    const qreal w = b.width(), h = b.height();
    const qreal r = std::max<qreal>(1.0, w * 0.07);
    QPainterPath backPath;
    backPath.moveTo(b.left(), b.bottom() - r);
    backPath.lineTo(b.left(), b.top() + r);
    backPath.quadTo(b.left(), b.top(), b.left() + r, b.top());
    backPath.lineTo(b.left() + w * 0.34, b.top());
    backPath.lineTo(b.left() + w * 0.44, b.top() + h * 0.13);
    backPath.lineTo(b.right() - w * 0.12, b.top() + h * 0.13);
    backPath.quadTo(b.right() - w * 0.08, b.top() + h * 0.13, b.right() - w * 0.08, b.top() + h * 0.13 + r);
    backPath.lineTo(b.right() - w * 0.08, b.top() + h * 0.36);
    backPath.lineTo(b.left() + w * 0.12, b.bottom());
    backPath.closeSubpath();
    fillPath(p, backPath, back);
    QPainterPath frontPath;
    frontPath.moveTo(b.left() + w * 0.16, b.top() + h * 0.38);
    frontPath.lineTo(b.right(), b.top() + h * 0.38);
    frontPath.lineTo(b.right() - w * 0.16, b.bottom());
    frontPath.lineTo(b.left(), b.bottom());
    frontPath.closeSubpath();
    p.setBrush(front);
    p.setPen(QPen(front, r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(frontPath);
}

// A document with a folded corner and text lines.
void documentGlyph(QPainter& p, const QRectF& b, const QColor& paper, const QColor& lines,
                   const QColor* outline = nullptr, qreal outlineWidth = 1.0, bool cutLines = false) {
    const qreal w = b.width(), h = b.height();
    const qreal fold = w * 0.34;
    const qreal r = std::max<qreal>(0.8, w * 0.08);
    QPainterPath doc;
    doc.moveTo(b.left() + r, b.top());
    doc.lineTo(b.right() - fold, b.top());
    doc.lineTo(b.right(), b.top() + fold);
    doc.lineTo(b.right(), b.bottom() - r);
    doc.quadTo(b.right(), b.bottom(), b.right() - r, b.bottom());
    doc.lineTo(b.left() + r, b.bottom());
    doc.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - r);
    doc.lineTo(b.left(), b.top() + r);
    doc.quadTo(b.left(), b.top(), b.left() + r, b.top());
    doc.closeSubpath();
    if (outline) {
        p.setPen(QPen(*outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(paper);
        p.drawPath(doc);
    } else {
        fillPath(p, doc, paper);
    }
    QPainterPath corner;
    corner.moveTo(b.right() - fold, b.top());
    corner.lineTo(b.right() - fold, b.top() + fold - r);
    corner.quadTo(b.right() - fold, b.top() + fold, b.right() - fold + r, b.top() + fold);
    corner.lineTo(b.right(), b.top() + fold);
    corner.closeSubpath();
    if (outline) {
        p.setPen(QPen(*outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(mix(paper, *outline, 0.25));
        p.drawPath(corner);
    } else if (cutLines) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        fillPath(p, corner, QColor(0, 0, 0, 110));
    } else {
        fillPath(p, corner, mix(paper, lines, 0.45));
    }
    const qreal lw = std::max<qreal>(1.0, h * 0.085);
    const qreal x0 = b.left() + w * 0.22, x1 = b.right() - w * 0.22;
    // With cut lines the document shares its button with a lens: no text lines then.
    for (int i = 0; i < (cutLines ? 0 : 3); ++i) {
        const qreal y = b.top() + h * (0.50 + i * 0.17);
        strokeLine(p, QPointF(x0, y), QPointF(i == 2 ? x0 + (x1 - x0) * 0.6 : x1, y), lines, lw);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// A drive: a flat box with a slot and a light.
void drive(QPainter& p, const QRectF& b, const Look& L) {
    const qreal h = b.height() * 0.52;
    const QRectF body(b.left(), b.center().y() - h / 2, b.width(), h);
    fillPath(p, roundedRect(body, h * 0.26), L.ink);
    const qreal lw = std::max<qreal>(1.2, h * 0.13);
    GroundScope cut(p, L);
    strokeLine(p, QPointF(body.left() + body.width() * 0.14, body.center().y()),
               QPointF(body.left() + body.width() * 0.56, body.center().y()), L.ground, lw);
    disc(p, QPointF(body.right() - body.width() * 0.17, body.center().y()), lw * 0.85, L.ground);
}

// A 4-point sparkle.
void sparkle(QPainter& p, QPointF c, qreal r, const QColor& col) {
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c.x(), c.y(), c.x() + r, c.y());
    s.quadTo(c.x(), c.y(), c.x(), c.y() + r);
    s.quadTo(c.x(), c.y(), c.x() - r, c.y());
    s.quadTo(c.x(), c.y(), c.x(), c.y() - r);
    fillPath(p, s, col);
}

// ---------------------------------------------------------------- picture buttons

QRectF tileRect(int size) {
    const qreal m = size >= 40 ? 2.0 : 1.0;
    return QRectF(m, m, size - 2 * m, size - 2 * m);
}

qreal tileRadius(int size) { return size * 0.23; }

QImage tileShape(int size) {
    QImage img = blank(size, size);
    QPainter p(&img);
    begin(p);
    fillPath(p, roundedRect(tileRect(size), tileRadius(size)), Qt::black);
    return img;
}

using Glyph = std::function<void(QPainter&, const QRectF& box, const Look&)>;

// One look of a picture button: a rounded tile (its shape comes from the shared mask, so
// the look is painted to the edges) with the glyph inside. Highlighted: the accent colour
// with white ink and a soft light; idle: a quiet light tile with muted ink.
enum class Style { Hot, Idle, Off };

QImage buttonLook(int size, const Accent& a, Style style, const Glyph& glyph) {
    const bool hot = style == Style::Hot;
    QImage img = filled(size, size, hot ? a.bottom : kIdleTile);
    QPainter p(&img);
    begin(p);
    const QRectF tile = tileRect(size);
    const qreal rad = tileRadius(size);
    if (hot) {
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, a.top);
        g.setColorAt(1, a.bottom);
        p.fillRect(img.rect(), g);
        // soft light from the top
        QRadialGradient glow(QPointF(tile.center().x(), tile.top()), tile.width() * 0.75);
        glow.setColorAt(0, QColor(255, 255, 255, 70));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(img.rect(), glow);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(a.bottom.darker(112), 1.0));
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), rad - 0.5, rad - 0.5);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
        p.drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), rad - 1.5, rad - 1.5);
    } else if (style == Style::Idle) {
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
        g.setColorAt(1, QColor(0xee, 0xf2, 0xf7));
        p.fillRect(img.rect(), g);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kIdleBorder, 1.0));
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), rad - 0.5, rad - 0.5);
    } else {  // an option that is off: plain greys
        p.fillRect(img.rect(), QColor(0xe4, 0xe8, 0xee));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xc2, 0xca, 0xd6), 1.0));
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), rad - 0.5, rad - 0.5);
    }
    const Look off{QColor(0x8a, 0x96, 0xa8), QColor(0xb5, 0xbe, 0xcb), QColor(0xe4, 0xe8, 0xee),
                   QColor(0x8a, 0x96, 0xa8), Qt::white};
    const Look look = hot ? hotLook(a) : style == Style::Idle ? idleLook(a) : off;
    const qreal inset = size * 0.21;
    const QRectF box = tile.adjusted(inset - tile.left(), inset - tile.top(), tile.left() - inset, tile.top() - inset);
    onLayer(p, [&](QPainter& lp) { glyph(lp, box, look); });
    return img;
}

// Writes the highlighted look, the idle look and their shared mask.
void buttonPair(int size, const Accent& a, const Glyph& glyph, int hotNo, int idleNo, int maskNo) {
    save(buttonLook(size, a, Style::Hot, glyph), hotNo);
    save(buttonLook(size, a, Style::Idle, glyph), idleNo);
    save(maskPart(tileShape(size)), maskNo);
}

// ---- the glyphs of the buttons

void glyphSettings(QPainter& p, const QRectF& b, const Look& L) {
    gear(p, b.center(), b.width() * 0.5, L);
}

void glyphAddDisk(QPainter& p, const QRectF& b, const Look& L) {
    drive(p, b.adjusted(0, -b.height() * 0.12, 0, -b.height() * 0.12), L);
    const qreal r = b.width() * 0.24;
    signBadge(p, QPointF(b.right() - r * 0.6, b.bottom() - r * 0.55), r, L, '+');
}

void glyphCylinderWith(QPainter& p, const QRectF& b, const Look& L, char sign) {
    const QRectF cyl(b.left() + b.width() * 0.06, b.top(), b.width() * 0.70, b.height() * 0.92);
    cylinder(p, cyl, L);
    if (sign) {
        const qreal r = b.width() * 0.25;
        signBadge(p, QPointF(b.right() - r * 0.55, b.bottom() - r * 0.6), r, L, sign);
    }
}

void glyphOpenDatabase(QPainter& p, const QRectF& b, const Look& L) {
    openFolder(p, b.adjusted(0, b.height() * 0.06, 0, -b.height() * 0.02), L.inkSoft, L.ink);
}

void glyphCase(QPainter& p, const QRectF& b, const Look& L, const QString& text) {
    centredText(p, b.center() + QPointF(0, b.height() * 0.02), text, boldFont(b.height() * 0.78), L.ink, -0.3);
}

void glyphSearchBasic(QPainter& p, const QRectF& b, const Look& L) {
    const qreal r = b.width() * 0.30;
    magnifier(p, QPointF(b.left() + r + b.width() * 0.08, b.top() + r + b.height() * 0.08), r,
              std::max<qreal>(2.0, b.width() * 0.13), L.ink);
}

void glyphSearchFiles(QPainter& p, const QRectF& b, const Look& L) {
    documentGlyph(p, QRectF(b.left() + b.width() * 0.04, b.top(), b.width() * 0.62, b.height() * 0.84), L.ink,
                  L.ground, nullptr, 1.0, true);
    const qreal r = b.width() * 0.18;
    magnifierBadge(p, QPointF(b.right() - r * 1.7, b.bottom() - r * 1.7), r,
                   std::max<qreal>(1.6, b.width() * 0.10), L);
}

void glyphSearchDirs(QPainter& p, const QRectF& b, const Look& L) {
    folder(p, QRectF(b.left(), b.top() + b.height() * 0.06, b.width() * 0.84, b.height() * 0.66), L.inkSoft, L.ink);
    const qreal r = b.width() * 0.18;
    magnifierBadge(p, QPointF(b.right() - r * 1.7, b.bottom() - r * 1.7), r,
                   std::max<qreal>(1.6, b.width() * 0.10), L);
}

void glyphSearchSql(QPainter& p, const QRectF& b, const Look& L) {
    centredText(p, b.center(), "SQL", boldFont(b.height() * 0.50), L.ink, -0.2);
    const qreal lw = std::max<qreal>(1.2, b.height() * 0.07);
    strokeLine(p, QPointF(b.left() + b.width() * 0.05, b.bottom() - lw), QPointF(b.right() - b.width() * 0.05, b.bottom() - lw),
               L.inkSoft, lw);
    strokeLine(p, QPointF(b.left() + b.width() * 0.05, b.top() + lw), QPointF(b.right() - b.width() * 0.05, b.top() + lw),
               L.inkSoft, lw);
}

void glyphSqlHelp(QPainter& p, const QRectF& b, const Look& L) {
    // a little form of conditions: three rows, each a tick box and a line
    const qreal rowH = b.height() / 3.0;
    const qreal box = rowH * 0.62;
    const qreal lw = std::max<qreal>(1.4, rowH * 0.30);
    for (int i = 0; i < 3; ++i) {
        const qreal cy = b.top() + rowH * (i + 0.5);
        const QRectF tick(b.left(), cy - box / 2, box, box);
        fillPath(p, roundedRect(tick, box * 0.25), i == 1 ? L.inkSoft : L.ink);
        const qreal len = i == 2 ? 0.55 : 0.85;
        strokeLine(p, QPointF(b.left() + box + rowH * 0.45, cy),
                   QPointF(b.left() + box + rowH * 0.45 + (b.width() - box - rowH * 0.45) * len, cy),
                   i == 1 ? L.inkSoft : L.ink, lw);
    }
}

void glyphSpotlight(QPainter& p, const QRectF& b, const Look& L) {
    const qreal r = b.width() * 0.30;
    magnifier(p, QPointF(b.left() + r + b.width() * 0.06, b.top() + r + b.height() * 0.14), r,
              std::max<qreal>(1.8, b.width() * 0.14), L.ink);
    sparkle(p, QPointF(b.right() - b.width() * 0.10, b.top() + b.height() * 0.10), b.width() * 0.24, L.ink);
}

// ---------------------------------------------------------------- the logo

// The program's mark on a tile of the accent gradient: a catalogue (stacked discs) with a
// lens over it. `ground` is the tile colour behind the mark's cut lines.
void logoMark(QPainter& p, const QRectF& b, const QColor& ground) {
    const Look L{Qt::white, Qt::white, ground, Qt::white, ground};
    const QRectF cyl(b.left() + b.width() * 0.10, b.top() + b.height() * 0.04, b.width() * 0.62, b.height() * 0.80);
    cylinder(p, cyl, L);
    const qreal r = b.width() * 0.19;
    const qreal w = std::max<qreal>(1.5, b.width() * 0.085);
    const QPointF c(b.right() - r * 1.75, b.bottom() - r * 1.85);
    magnifierBadge(p, c, r, w, L);
}

// The logo tile, gradient and mark, filling `r`.
void logoTile(QPainter& p, const QRectF& r, bool withMark = true) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x4f, 0x8c, 0xff));
    g.setColorAt(1, QColor(0x12, 0xb3, 0xa3));
    const qreal rad = r.width() * 0.23;
    fillPath(p, roundedRect(r, rad), g);
    QRadialGradient glow(QPointF(r.center().x(), r.top()), r.width() * 0.8);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    fillPath(p, roundedRect(r, rad), glow);
    if (withMark) {
        const qreal in = r.width() * 0.2;
        onLayer(p, [&](QPainter& lp) { logoMark(lp, r.adjusted(in, in, -in, -in), QColor(0x2f, 0x9f, 0xd6)); });
    }
}

// ---------------------------------------------------------------- window backdrops

// A calm backdrop: a soft vertical gradient, a thin accent line at the top, and the
// program's small mark and name at `nameAt` (the top-left corner of the mark), where
// the window has no control.
QImage backdrop(int w, int h, QPointF nameAt) {
    QImage img = filled(w, h, Qt::white);
    QPainter p(&img);
    begin(p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xf8, 0xfa, 0xfd));
    g.setColorAt(1, QColor(0xe6, 0xec, 0xf3));
    p.fillRect(img.rect(), g);
    // a large, faint ring in the lower right gives the plain ground some depth
    QRadialGradient halo(QPointF(w * 0.92, h * 1.05), h * 0.9);
    halo.setColorAt(0, QColor(0x9c, 0xc3, 0xf5, 40));
    halo.setColorAt(1, QColor(0x9c, 0xc3, 0xf5, 0));
    p.fillRect(img.rect(), halo);
    QLinearGradient line(0, 0, w, 0);
    line.setColorAt(0, QColor(0x4f, 0x8c, 0xff));
    line.setColorAt(1, QColor(0x12, 0xb3, 0xa3));
    p.fillRect(QRectF(0, 0, w, 3), line);
    const qreal s = 18;
    logoTile(p, QRectF(nameAt, QSizeF(s, s)));
    const QFont f = boldFont(13);
    p.setFont(f);
    p.setPen(QColor(0x7d, 0x8b, 0x9f));
    const QFontMetricsF fm(f);
    p.drawText(QPointF(nameAt.x() + s + 6, nameAt.y() + s / 2 + (fm.ascent() - fm.descent()) / 2), "Vaultrix");
    return img;
}

void saveBackdrop(int w, int h, QPointF nameAt, int picture, int mask) {
    save(backdrop(w, h, nameAt), picture);
    QImage m(w, h, QImage::Format_Grayscale8);
    m.fill(0);  // a backdrop covers its whole window
    save(m, mask);
}

// ---------------------------------------------------------------- the pictures

void drawButtons() {
    buttonPair(48, kBlue, glyphSettings, 237, 238, 239);
    buttonPair(48, kGreen, glyphAddDisk, 240, 241, 242);
    buttonPair(40, kGreen, [](QPainter& p, const QRectF& b, const Look& L) { glyphCylinderWith(p, b, L, '+'); },
               243, 244, 245);
    buttonPair(40, kRed, [](QPainter& p, const QRectF& b, const Look& L) { glyphCylinderWith(p, b, L, '-'); },
               246, 247, 248);
    buttonPair(40, kAmber, glyphOpenDatabase, 249, 250, 251);
    buttonPair(32, kBlue, [](QPainter& p, const QRectF& b, const Look& L) { glyphCase(p, b, L, "aa"); },
               252, 253, 254);
    buttonPair(32, kBlue, [](QPainter& p, const QRectF& b, const Look& L) { glyphCase(p, b, L, "Aa"); },
               255, 256, 257);
    buttonPair(32, kBlue, glyphSearchBasic, 258, 259, 260);
    buttonPair(32, kBlue, glyphSearchFiles, 261, 262, 263);
    buttonPair(32, kBlue, glyphSearchDirs, 264, 265, 266);
    buttonPair(32, kViolet, glyphSearchSql, 267, 268, 269);
    buttonPair(32, kViolet, glyphSqlHelp, 270, 271, 272);

    // Spotlight option: on in colour, off in greys; one mask.
    save(buttonLook(24, kTeal, Style::Hot, glyphSpotlight), 291);
    save(buttonLook(24, kTeal, Style::Off, glyphSpotlight), 292);
    save(maskPart(tileShape(24)), 293);
}

void drawMiniCase() {
    // Their own masks: dark ink shows, white vanishes. 10 x 10.
    const QColor ink(0x1f, 0x2d, 0x4a);
    {
        QImage img = filled(10, 10, Qt::white);
        QPainter p(&img);
        begin(p);
        fillPath(p, roundedRect(QRectF(0, 0, 10, 10), 2.2), ink);
        centredText(p, QPointF(5, 5.1), "A", boldFont(8.6), Qt::white);
        p.end();
        save(img, 174);
    }
    {
        QImage img = filled(10, 10, Qt::white);
        QPainter p(&img);
        begin(p);
        p.setPen(QPen(QColor(0x6b, 0x78, 0x8e), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.5, 0.5, 9, 9), 2.0, 2.0);
        centredText(p, QPointF(5, 5.3), "a", boldFont(8.4), ink);
        p.end();
        save(img, 175);
    }
}

void drawTabIcons() {
    {   // search tab: a lens
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        magnifier(p, QPointF(6.6, 6.6), 4.4, 2.0, kBlue.ink);
        p.end();
        savePair(img, 185, 186);
    }
    {   // browse tab: an open folder
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        openFolder(p, QRectF(1, 2.5, 14, 11.5), kAmber.bottom, kAmber.top);
        p.end();
        savePair(img, 187, 188);
    }
}

void drawRowIcons() {
    const QColor outline(0x8c, 0x99, 0xad);
    {   // catalogue: white taken as transparent, so drawn on white with no pure white ink
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        const Look L{kBlue.ink, kBlue.top, QColor(0xcf, 0xe0, 0xff), kBlue.ink, kAlmostWhite, false};
        cylinder(p, QRectF(2.5, 1, 11, 14), L);
        p.end();
        save(onWhite(img), 190);
    }
    {   // file
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        documentGlyph(p, QRectF(3, 1.5, 10, 13), Qt::white, QColor(0xa9, 0xb5, 0xc6), &outline, 1.0);
        p.end();
        save(img, 191);
    }
    {   // folder
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        folder(p, QRectF(1, 2.5, 14, 11.5), kAmber.bottom, kAmber.top);
        p.end();
        save(img, 192);
    }
    {   // disk
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        QLinearGradient g(0, 4, 0, 12);
        g.setColorAt(0, QColor(0xa3, 0xaf, 0xc0));
        g.setColorAt(1, QColor(0x6b, 0x78, 0x8c));
        fillPath(p, roundedRect(QRectF(1, 4, 14, 8.5), 2.2), g);
        fillPath(p, roundedRect(QRectF(1.8, 4.8, 12.4, 2.2), 1.0), QColor(255, 255, 255, 60));
        strokeLine(p, QPointF(3.5, 9.5), QPointF(8.5, 9.5), QColor(0x4a, 0x55, 0x66), 1.0);
        disc(p, QPointF(12, 9.5), 1.2, QColor(0x34, 0xd3, 0x99));
        p.end();
        save(img, 193);
    }
    {   // the row that goes up one level: a folder with an arrow up
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        folder(p, QRectF(1, 4, 14, 10.5), QColor(0xf3, 0xd4, 0x8f), QColor(0xfb, 0xe6, 0xb0));
        const QColor arrow = kBlue.ink;
        QPainterPath a;
        a.moveTo(8, 3);
        a.lineTo(12, 7.4);
        a.lineTo(9.6, 7.4);
        a.lineTo(9.6, 12);
        a.lineTo(6.4, 12);
        a.lineTo(6.4, 7.4);
        a.lineTo(4, 7.4);
        a.closeSubpath();
        p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(arrow);
        p.drawPath(a);
        p.setPen(Qt::NoPen);
        p.drawPath(a);
        p.end();
        save(img, 194);
    }
    {   // alias: a file with a link arrow
        QImage img = blank(16, 16);
        QPainter p(&img);
        begin(p);
        documentGlyph(p, QRectF(3, 1.5, 10, 13), Qt::white, QColor(0xa9, 0xb5, 0xc6), &outline, 1.0);
        disc(p, QPointF(5, 11), 4.6, Qt::white);
        disc(p, QPointF(5, 11), 3.9, kBlue.ink);
        QPainterPath arrow;
        arrow.moveTo(3.2, 13);
        arrow.quadTo(3.2, 9.6, 6.6, 9.6);
        p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow);
        QPainterPath head;
        head.moveTo(5.3, 8.1);
        head.lineTo(7.0, 9.6);
        head.lineTo(5.3, 11.1);
        p.drawPath(head);
        p.end();
        save(img, 195);
    }
}

// Platform badges for list cells: a pill with the disk's path divider, 25 x 17.
void platformBadge(int picture, int mask, const QColor& colour, const QString& sign, bool lens = false) {
    QImage img = blank(25, 17);
    QPainter p(&img);
    begin(p);
    const QRectF pill(3.5, 2, 18, 13);
    QLinearGradient g(pill.topLeft(), pill.bottomLeft());
    g.setColorAt(0, colour.lighter(118));
    g.setColorAt(1, colour);
    fillPath(p, roundedRect(pill, 4), g);
    if (lens)
        magnifier(p, QPointF(11.2, 7.6), 2.9, 1.5, Qt::white);
    else
        centredText(p, pill.center(), sign, boldFont(10.5), Qt::white);
    p.end();
    savePair(img, picture, mask);
}

void drawCellIcons() {
    platformBadge(189, 294, kGreen.bottom, "/");
    platformBadge(295, 296, kBlue.bottom, "\\");
    platformBadge(297, 298, kSlate.bottom, ":");
    platformBadge(303, 304, kTeal.bottom, QString(), true);

    auto eye = [](QPainter& p, const QColor& col, bool open) {
        QPainterPath lid;
        lid.moveTo(4.5, 8.5);
        lid.quadTo(12.5, -0.5, 20.5, 8.5);
        lid.quadTo(12.5, 17.5, 4.5, 8.5);
        p.setPen(QPen(col, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(lid);
        if (open) {
            disc(p, QPointF(12.5, 8.5), 2.8, col);
        } else {
            disc(p, QPointF(12.5, 8.5), 2.4, col);
            strokeLine(p, QPointF(6, 14.5), QPointF(19, 2.5), Qt::white, 3.2);
            strokeLine(p, QPointF(6, 14.5), QPointF(19, 2.5), col, 1.5);
        }
    };
    {
        QImage img = blank(25, 17);
        QPainter p(&img);
        begin(p);
        eye(p, QColor(0x4b, 0x5b, 0x72), true);
        p.end();
        savePair(img, 299, 300);
    }
    {
        QImage img = blank(25, 17);
        QPainter p(&img);
        begin(p);
        eye(p, QColor(0xa3, 0xad, 0xbc), false);
        p.end();
        save(colourPart(img), 302);
        save(maskPart(img), 301);
    }
}

void drawStop() {
    // Drawn on white: the painter uses the icon as its own mask for the normal look (the
    // red shows partly, the white cross not at all) and the full disc of 275 when hovered.
    QImage img = filled(14, 14, Qt::white);
    QPainter p(&img);
    begin(p);
    disc(p, QPointF(7, 7), 6.6, QColor(0xe0, 0x40, 0x45));
    strokeLine(p, QPointF(4.7, 4.7), QPointF(9.3, 9.3), Qt::white, 1.8);
    strokeLine(p, QPointF(9.3, 4.7), QPointF(4.7, 9.3), Qt::white, 1.8);
    p.end();
    save(img, 274);

    QImage over = filled(14, 14, Qt::white);
    QPainter q(&over);
    begin(q);
    disc(q, QPointF(7, 7), 6.6, Qt::black);
    q.end();
    save(over.convertToFormat(QImage::Format_Grayscale8), 275);
}

void drawSplashAndAbout() {
    {   // splash over the empty tab area, 472 x 288: the mark with a soft shadow and the name
        QImage img = blank(472, 288);
        QPainter p(&img);
        begin(p);
        const QRectF tile(236 - 56, 46, 112, 112);
        QRadialGradient shadow(tile.center() + QPointF(0, 10), 82);
        shadow.setColorAt(0, QColor(0x1e, 0x3a, 0x5f, 70));
        shadow.setColorAt(0.55, QColor(0x1e, 0x3a, 0x5f, 30));
        shadow.setColorAt(1, QColor(0x1e, 0x3a, 0x5f, 0));
        p.fillRect(QRectF(tile.left() - 40, tile.top() - 30, tile.width() + 80, tile.height() + 80), shadow);
        logoTile(p, tile);
        centredText(p, QPointF(236, 200), "Vaultrix", boldFont(40), QColor(0x2b, 0x38, 0x4e), 0.5);
        QLinearGradient rule(176, 0, 296, 0);
        rule.setColorAt(0, QColor(0x4f, 0x8c, 0xff, 0));
        rule.setColorAt(0.5, QColor(0x4f, 0x8c, 0xff, 200));
        rule.setColorAt(1, QColor(0x12, 0xb3, 0xa3, 0));
        p.fillRect(QRectF(176, 232, 120, 2), rule);
        p.end();
        savePair(img, 279, 280);
    }
    {   // about picture, 134 x 134: the mark and the name on the tile
        QImage img = blank(134, 134);
        QPainter p(&img);
        begin(p);
        const QRectF tile(3, 3, 128, 128);
        logoTile(p, tile, false);
        onLayer(p, [&](QPainter& lp) {
            logoMark(lp, QRectF(tile.left() + 30, tile.top() + 16, 68, 68), QColor(0x2f, 0x9f, 0xd6));
        });
        centredText(p, QPointF(67, 108), "Vaultrix", boldFont(19), Qt::white, 0.3);
        p.end();
        savePair(img, 287, 288);
    }
}

void drawBackdrops() {
    saveBackdrop(500, 150, QPointF(14, 112), 273, 278);  // lister window
    saveBackdrop(400, 150, QPointF(14, 112), 281, 282);  // import/export window
    saveBackdrop(500, 305, QPointF(20, 268), 283, 284);  // preferences window
    saveBackdrop(400, 250, QPointF(20, 212), 285, 286);  // database-functions window
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
    QDir().mkpath(gOut);
    drawMiniCase();
    drawTabIcons();
    drawRowIcons();
    drawCellIcons();
    drawButtons();
    drawStop();
    drawSplashAndAbout();
    drawBackdrops();
    return 0;
}

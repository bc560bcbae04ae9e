// Renders every picture of the dialogs at 1x and 2x:
//   ridor_render_art OUTPUT_DIR [DESKTOP_ICON_DIR]
//     OUTPUT_DIR is normally src/ui/res, DESKTOP_ICON_DIR packaging/icons
// PNG pictures go to OUTPUT_DIR/png/<id>.png and <id>@2x.png, icons to
// OUTPUT_DIR/icon/. With DESKTOP_ICON_DIR the program icon is also drawn at
// the desktop's icon theme sizes, as DESKTOP_ICON_DIR/<size>.png. Everything is drawn with QPainter in the logical (1x)
// coordinates below, so changing a colour or a shape here and re-running the
// tool rebuilds the whole set consistently.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

// The brand: a deep blue with a brighter cyan accent.
const QColor kBrandDeep(0x08, 0x2a, 0x4e);
const QColor kBrand(0x0d, 0x4f, 0x8c);
const QColor kBrandBright(0x21, 0x8f, 0xd6);
const QColor kAccent(0x4f, 0xc3, 0xf7);

using Painter = std::function<void(QPainter&)>;

// Allocates the image at size times scale in device pixels and scales the painter by the same
// factor, so every paint function draws in 1x coordinates. For example, QSize(24, 22) at scale 2
// gives a 48x44 image. Pen widths scale with it. Prints the path and returns false when the file
// cannot be written.
bool Render(const QString& path, QSize size, int scale, const Painter& paint) {
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so it is cleared first; everything outside the drawn
  // shapes, such as the corners beyond rounded outlines, then stays fully transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The scale must be set before paint runs, or the 2x pass would draw a 1x picture into the
  // top-left quarter.
  painter.scale(scale, scale);
  paint(painter);
  // Painting is finished before the image is written, so the file holds the complete picture.
  painter.end();
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool RenderBoth(const QString& folder, const QString& name, QSize size, const Painter& paint) {
  return Render(folder + u'/' + name + QStringLiteral(".png"), size, 1, paint) &&
         Render(folder + u'/' + name + QStringLiteral("@2x.png"), size, 2, paint);
}

// The common backdrop: a diagonal brand gradient with two soft glows.
void Backdrop(QPainter& p, QSizeF size) {
  // Each layer below fills this whole rectangle. Later layers blend over earlier ones through
  // their alpha.
  const QRectF all(QPointF(0, 0), size);
  QLinearGradient base(all.topLeft(), all.bottomRight());
  base.setColorAt(0.0, kBrand);
  base.setColorAt(1.0, kBrandDeep);
  p.fillRect(all, base);
  // A cyan glow centred near the top-right corner with a radius of 60% of the width. At 900x600
  // the centre is (738, 30) and the radius 540. Alpha runs from 70 to 0.
  QRadialGradient glow(QPointF(size.width() * 0.82, size.height() * 0.05), size.width() * 0.6);
  glow.setColorAt(0.0, QColor(0x4f, 0xc3, 0xf7, 70));
  glow.setColorAt(1.0, QColor(0x4f, 0xc3, 0xf7, 0));
  p.fillRect(all, glow);
  // A dark shade centred just below the bottom-left corner; at 900x600 the centre is (90, 630) and
  // the radius 450. Only the upper part of its disc falls inside the picture.
  QRadialGradient low(QPointF(size.width() * 0.1, size.height() * 1.05), size.width() * 0.5);
  low.setColorAt(0.0, QColor(0x00, 0x10, 0x24, 110));
  low.setColorAt(1.0, QColor(0x00, 0x10, 0x24, 0));
  p.fillRect(all, low);
  // A hairline frame, since the window has no frame of its own.
  p.setPen(QPen(QColor(255, 255, 255, 60), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1-pixel pen on pixel centres, fully inside the picture. Without
  // it, half the frame would be cut off and the rest antialiased into a faint two-pixel line. At
  // 2x the pen and the inset both double, so the frame still fits.
  p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
}

// Title band and the accent line under it, for the full-size windows.
void TitleBand(QPainter& p, QSizeF size, qreal height) {
  // A vertical darkening over the band, stronger at the top (alpha 60) than at its lower edge
  // (alpha 25).
  QLinearGradient band(0, 0, 0, height);
  band.setColorAt(0.0, QColor(0, 0, 0, 60));
  band.setColorAt(1.0, QColor(0, 0, 0, 25));
  p.fillRect(QRectF(0, 0, size.width(), height), band);
  // The accent line fades in from transparent at both ends and is at full strength (alpha 200)
  // between 25% and 75% of the width. It is 1.5 units tall and starts at y = height, just below
  // the band.
  QLinearGradient line(0, 0, size.width(), 0);
  line.setColorAt(0.0, QColor(0x4f, 0xc3, 0xf7, 0));
  line.setColorAt(0.25, QColor(0x4f, 0xc3, 0xf7, 200));
  line.setColorAt(0.75, QColor(0x4f, 0xc3, 0xf7, 200));
  line.setColorAt(1.0, QColor(0x4f, 0xc3, 0xf7, 0));
  p.fillRect(QRectF(0, height, size.width(), 1.5), line);
}

// A translucent panel behind a content area.
void Panel(QPainter& p, const QRectF& area) {
  p.setPen(QPen(QColor(255, 255, 255, 45), 1));
  QLinearGradient fill(area.topLeft(), area.bottomLeft());
  fill.setColorAt(0.0, QColor(255, 255, 255, 26));
  fill.setColorAt(1.0, QColor(255, 255, 255, 12));
  p.setBrush(fill);
  // Inset by half a pixel for the same reason as the backdrop frame; the corner radius is 8 units.
  p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// The size is fixed at 900x600, so the QSize passed with these pictures in main must stay the
// same. A null rectangle (zero width and height) leaves out the panel.
void FullWindow(QPainter& p, const QRectF& panel) {
  const QSizeF size(900, 600);
  Backdrop(p, size);
  // The band is 40 units tall, so the accent line covers y 40 to 41.5.
  TitleBand(p, size, 40);
  if (!panel.isNull()) {
    Panel(p, panel);
  }
}

void ButtonFace(QPainter& p) {
  // The face starts at 0.5 and is one unit smaller than the 112x30 picture, so the 1-pixel outline
  // lies inside the image on every side.
  const QRectF face(0.5, 0.5, 111, 29);
  QLinearGradient fill(face.topLeft(), face.bottomLeft());
  fill.setColorAt(0.0, QColor(0x3c, 0x9c, 0xe0));
  fill.setColorAt(0.5, QColor(0x22, 0x78, 0xc0));
  fill.setColorAt(1.0, QColor(0x17, 0x5c, 0x9e));
  p.setPen(QPen(QColor(0x8f, 0xd2, 0xff, 190), 1));
  p.setBrush(fill);
  // The same seven-unit radius must be kept in step with the six-unit radius of the highlight
  // below, so the highlight follows the face's curve.
  p.drawRoundedRect(face, 7, 7);
  // Soft highlight over the upper half.
  QLinearGradient shine(face.topLeft(), QPointF(face.left(), face.center().y()));
  shine.setColorAt(0.0, QColor(255, 255, 255, 60));
  shine.setColorAt(1.0, QColor(255, 255, 255, 0));
  // No pen here, so the highlight adds no second outline.
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  // Inset 1.5 on the left, top and right, and cut by half the height at the bottom. That gives the
  // rectangle (2, 2) to (110, 15), the upper half of the face.
  p.drawRoundedRect(face.adjusted(1.5, 1.5, -1.5, -face.height() / 2), 6, 6);
}

// Both glyphs are drawn around the box centre (12, 11). The close glyph is an X of two diagonals
// reaching 5 units each way. The other glyph is one 11-unit horizontal bar 4 units below the
// centre, at y 15. Round caps extend each end by half the 1.8 pen.
void CaptionGlyph(QPainter& p, bool close) {
  const QRectF box(0, 0, 24, 22);
  QPen pen(QColor(255, 255, 255, 235), 1.8, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  const QPointF c = box.center();
  if (close) {
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
  } else {
    p.drawLine(c + QPointF(-5.5, 4), c + QPointF(5.5, 4));
  }
}

void ProgramIcon(QPainter& p, qreal size) {
  const QRectF tile(size * 0.03, size * 0.03, size * 0.94, size * 0.94);
  QLinearGradient fill(tile.topLeft(), tile.bottomRight());
  fill.setColorAt(0.0, kAccent);
  fill.setColorAt(0.55, kBrandBright);
  fill.setColorAt(1.0, kBrand);
  p.setPen(QPen(QColor(255, 255, 255, 120), size / 32.0));
  p.setBrush(fill);
  p.drawRoundedRect(tile, size * 0.22, size * 0.22);
  // A download arrow into a tray: drivers arriving.
  const qreal u = size / 32.0;
  QPen pen(Qt::white, 2.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The shaft ends at 18.5, just above the head's apex at 19, so the round join of the chevron
  // covers the shaft's end.
  p.drawLine(QPointF(16 * u, 7 * u), QPointF(16 * u, 18.5 * u));
  QPainterPath head;
  head.moveTo(10.5 * u, 13.5 * u);
  head.lineTo(16 * u, 19 * u);
  head.lineTo(21.5 * u, 13.5 * u);
  p.drawPath(head);
  // The tray is an open U shape from 8u to 24u wide, with its bottom at 24.5u, left open at the
  // top.
  QPainterPath tray;
  tray.moveTo(8 * u, 19.5 * u);
  tray.lineTo(8 * u, 24.5 * u);
  tray.lineTo(24 * u, 24.5 * u);
  tray.lineTo(24 * u, 19.5 * u);
  p.drawPath(tray);
}

// The 15x15 box sits 2.5 units in from each side of the 20x20 picture, leaving room for the pen.
// The checked box gets a gradient fill and a tick; the unchecked box gets only a faint fill (alpha
// 28) and a slightly heavier outline (1.4).
void CheckBoxIcon(QPainter& p, bool checked) {
  const QRectF box(2.5, 2.5, 15, 15);
  if (checked) {
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, kAccent);
    fill.setColorAt(1.0, kBrandBright);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(box, 3.5, 3.5);
    QPen tick(Qt::white, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    QPainterPath mark;
    mark.moveTo(6.2, 10.2);
    mark.lineTo(8.9, 12.9);
    mark.lineTo(14, 7.2);
    // The brush is cleared because drawPath fills even an open path. With the gradient brush still
    // set, the triangle under the tick would be painted.
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
  } else {
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.4));
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawRoundedRect(box, 3.5, 3.5);
  }
}

// The stem runs along y = 12, with a filled dot at its left end and a filled triangle tip at x =
// 29. The upper branch ends in a round dot at (20.2, 6); the lower branch ends in a 2.8-unit
// square at (21, 16.6).
void UsbPictogram(QPainter& p) {
  const QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The trident lying down: stem from left to right.
  p.drawLine(QPointF(6, 12), QPointF(25, 12));
  // The white brush fills the dot and the arrow. It is switched off before the branch lines and
  // back on for their end marks.
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(5, 12), 2.4, 2.4);
  QPainterPath arrow;
  arrow.moveTo(29, 12);
  arrow.lineTo(24.5, 9.2);
  arrow.lineTo(24.5, 14.8);
  arrow.closeSubpath();
  p.drawPath(arrow);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(11, 12), QPointF(14.5, 6), QPointF(19, 6)}));
  p.drawPolyline(QPolygonF({QPointF(14, 12), QPointF(17.5, 18), QPointF(21, 18)}));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(20.2, 6), 1.8, 1.8);
  p.drawRect(QRectF(21, 16.6, 2.8, 2.8));
}

// The hub box spans x 11.5 to 20.5 and y 2 to 8. A line drops from it to a bus at y = 13, running
// from x 7 to x 25. Three drops lead to device boxes centred on the same x values as the loop
// below.
void NetworkPictogram(QPainter& p) {
  const QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A hub with three connected devices.
  p.drawLine(QPointF(16, 8), QPointF(16, 13));
  p.drawLine(QPointF(7, 13), QPointF(25, 13));
  p.drawLine(QPointF(7, 13), QPointF(7, 16));
  p.drawLine(QPointF(16, 13), QPointF(16, 16));
  p.drawLine(QPointF(25, 13), QPointF(25, 16));
  // One translucent fill (alpha 60) is set once for the hub and all three device boxes.
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawRoundedRect(QRectF(11.5, 2, 9, 6), 1.2, 1.2);
  for (const qreal x : {7.0, 16.0, 25.0}) {
    // Each device box is 6.6 units wide, centred on x, spanning y 16 to 21.5.
    p.drawRoundedRect(QRectF(x - 3.3, 16, 6.6, 5.5), 1.2, 1.2);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // The platform plugin is chosen when the application object is built, so this must come first;
  // it lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Exit code 2 means wrong arguments, 1 means at least one file was not written, and 0 means
  // success.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: ridor_render_art OUTPUT_DIR [DESKTOP_ICON_DIR]\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString png = root + QStringLiteral("/png");
  const QString icon = root + QStringLiteral("/icon");
  // The mkpath results are not checked; a missing folder shows up as a write failure in Render.
  QDir().mkpath(png);
  QDir().mkpath(icon);

  // ok is combined with &=, so every picture is still attempted after a failure, and the exit code
  // reports whether any of them failed.
  bool ok = true;
  // 134: plain backdrop, stretched over windows of many proportions.
  ok &= RenderBoth(png, QStringLiteral("134"), QSize(900, 600), [](QPainter& p) { Backdrop(p, QSizeF(900, 600)); });
  // 135: device list; 136: main selection rows; 175: licence text.
  ok &= RenderBoth(png, QStringLiteral("135"), QSize(900, 600),
                   [](QPainter& p) { FullWindow(p, QRectF(20, 98, 860, 334)); });
  ok &= RenderBoth(png, QStringLiteral("136"), QSize(900, 600),
                   [](QPainter& p) { FullWindow(p, QRectF(66, 163, 764, 320)); });
  ok &= RenderBoth(png, QStringLiteral("175"), QSize(900, 600),
                   [](QPainter& p) { FullWindow(p, QRectF(16, 52, 868, 470)); });
  // ButtonFace already has the Painter signature, so it is passed without a lambda.
  ok &= RenderBoth(png, QStringLiteral("155"), QSize(112, 30), ButtonFace);
  ok &= RenderBoth(png, QStringLiteral("146"), QSize(24, 22), [](QPainter& p) { CaptionGlyph(p, true); });
  ok &= RenderBoth(png, QStringLiteral("147"), QSize(24, 22), [](QPainter& p) { CaptionGlyph(p, false); });
  ok &= RenderBoth(icon, QStringLiteral("127"), QSize(32, 32), [](QPainter& p) { ProgramIcon(p, 32); });
  // The 16-pixel icon is drawn natively from the 32-unit grid, not scaled down from the 32-pixel
  // file.
  ok &= RenderBoth(icon, QStringLiteral("127_16"), QSize(16, 16), [](QPainter& p) { ProgramIcon(p, 16); });
  ok &= RenderBoth(icon, QStringLiteral("161"), QSize(20, 20), [](QPainter& p) { CheckBoxIcon(p, true); });
  ok &= RenderBoth(icon, QStringLiteral("162"), QSize(20, 20), [](QPainter& p) { CheckBoxIcon(p, false); });
  ok &= RenderBoth(icon, QStringLiteral("171"), QSize(32, 24), UsbPictogram);
  ok &= RenderBoth(icon, QStringLiteral("172"), QSize(32, 24), NetworkPictogram);
  // The desktop sizes are written at scale 1 only, one file per size, for example 48.png at 48x48.
  if (argc == 3) {
    // The installed desktop entry's icon, one file per hicolor theme size.
    const QString desktop = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(desktop);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
      // size is captured by value because the lambda is called while the loop variable is still in
      // scope. The integer converts to the qreal that ProgramIcon takes.
      ok &= Render(desktop + u'/' + QString::number(size) + QStringLiteral(".png"), QSize(size, size), 1,
                   [size](QPainter& p) { ProgramIcon(p, size); });
    }
  }
  return ok ? 0 : 1;
}

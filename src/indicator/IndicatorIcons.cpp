// The drawn icons. Shapes are placed on a 512-unit grid, the installer icon's, and scaled.
#include "indicator/IndicatorIcons.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <string_view>

namespace tarnwick {
namespace {

// Drawing code works in these units; the painter's scale turns them into pixels. At 16 pixels one
// pixel covers 32 units, at 256 pixels two.
constexpr double kGrid = 512.0;

// Holds the colours that differ between the off face and the others. The laptop and the badge use
// fixed colours. The initialisers below depend on the order of the fields.
struct Palette {
  QColor tileTop, tileBottom, moonLight, moonDark, star;
};

const Palette kNight{{0x3b, 0x52, 0x8e},
                     {0x1a, 0x22, 0x45},
                     {0xff, 0xec, 0xa8},
                     {0xf3, 0xbd, 0x4a},
                     {0xc9, 0xd2, 0xe8}};
// The off face: the same night with its colour drained, so it reads as resting at a glance.
const Palette kResting{{0x5d, 0x64, 0x72},
                       {0x2c, 0x30, 0x39},
                       {0xc4, 0xc8, 0xd0},
                       {0x8d, 0x93, 0x9f},
                       {0x9a, 0xa0, 0xac}};

void drawTile(QPainter& painter, const Palette& palette, bool small) {
  // At 16 pixels an inset of 32 units would cost a whole pixel on each side; 8 units cost a
  // quarter.
  const double inset = small ? 8 : 32;
  const QRectF tile(inset, inset, kGrid - 2 * inset, kGrid - 2 * inset);
  // The gradient runs from the tile's top edge to its bottom edge, so its end points must follow
  // the inset.
  QLinearGradient fill(0, inset, 0, kGrid - inset);
  fill.setColorAt(0, palette.tileTop);
  fill.setColorAt(1, palette.tileBottom);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(tile, small ? 96 : 112, small ? 96 : 112);
}

// A crescent: the disc at `center` less a disc shifted up and right.
void drawMoon(QPainter& painter, const Palette& palette, QPointF center, double radius) {
  QPainterPath disc;
  disc.addEllipse(center, radius, radius);
  QPainterPath bite;
  // y grows downwards, so the negative offset moves the bite up. For a radius of 130 it lies 71.5
  // units right and 65 up, with a radius of 117, and leaves the crescent thickest at the lower
  // left.
  bite.addEllipse(center + QPointF(radius * 0.55, -radius * 0.5), radius * 0.9, radius * 0.9);
  // Subtracting the negative y moves the light's centre down as well as left, onto the thick part
  // of the crescent.
  QRadialGradient glow(center - QPointF(radius * 0.35, -radius * 0.2), radius * 1.2);
  glow.setColorAt(0, palette.moonLight);
  glow.setColorAt(1, palette.moonDark);
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  // The bite is cut from the path, not painted over, so the tile's gradient shows through it.
  painter.drawPath(disc.subtracted(bite));
}

void drawStars(QPainter& painter, const Palette& palette) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.star);
  // A star's radius of 5 units is about 0.6 pixels at size 64 but only 0.16 at size 16; the caller
  // leaves the stars out below 48.
  for (const QPointF star : {QPointF(130, 130), QPointF(300, 90), QPointF(380, 110),
                             QPointF(410, 200), QPointF(160, 230)})
    painter.drawEllipse(star, 5, 5);
}

// The closed laptop of the installer's icon, its light on.
void drawLaptop(QPainter& painter, bool small) {
  // Stretches heights, corners and the light, but not widths. Lid and base together are 54 units
  // high at full size and 97.2 when small, so the laptop ends at 392 or 415.2.
  const double thick = small ? 1.8 : 1.0;
  const double top = small ? 318 : 338;
  QLinearGradient lid(0, top, 0, top + 32 * thick);
  lid.setColorAt(0, QColor(0xee, 0xf1, 0xf6));
  lid.setColorAt(1, QColor(0xc3, 0xc9, 0xd6));
  painter.setPen(Qt::NoPen);
  painter.setBrush(lid);
  // The margin applies to both sides: the lid is 296 units wide, or 360 when small. The base below
  // has smaller margins and so juts out on each side.
  const double lidLeft = small ? 76 : 108;
  painter.drawRoundedRect(QRectF(lidLeft, top, kGrid - 2 * lidLeft, 32 * thick), 8 * thick,
                          8 * thick);
  const double baseLeft = small ? 52 : 88;
  painter.setBrush(QColor(0xa9, 0xb1, 0xc2));
  painter.drawRoundedRect(QRectF(baseLeft, top + 32 * thick, kGrid - 2 * baseLeft, 22 * thick),
                          10 * thick, 10 * thick);
  painter.setBrush(QColor(0x34, 0xc7, 0x59));
  // The light sits at half the lid's height. When small its radius grows from 6 to 17.28 units,
  // about half a pixel at size 16.
  painter.drawEllipse(QPointF(256, top + 16 * thick), 6 * thick * (small ? 1.6 : 1),
                      6 * thick * (small ? 1.6 : 1));
}

// A green badge with a lightning bolt in the lower right: a condition keeps the machine awake.
void drawTriggerBadge(QPainter& painter, bool small) {
  const double radius = small ? 128 : 96;
  // The centre is at 376, 376. At full size the disc reaches 472, and half the 14-unit outline
  // takes it to 479, just inside the tile's edge at 480.
  const QPointF center(kGrid - 136, kGrid - 136);
  // The outline has the colour of the night tile's bottom, which sets the badge off from the moon
  // it may overlap.
  painter.setPen(QPen(QColor(0x1a, 0x22, 0x45), small ? 20 : 14));
  painter.setBrush(QColor(0x34, 0xc7, 0x59));
  painter.drawEllipse(center, radius, radius);
  // One unit of the bolt is a hundredth of the radius, so the bolt keeps its proportions in both
  // badge sizes.
  const double u = radius / 100.0;
  QPainterPath bolt;
  bolt.moveTo(center + QPointF(12 * u, -70 * u));
  bolt.lineTo(center + QPointF(-40 * u, 10 * u));
  bolt.lineTo(center + QPointF(-2 * u, 10 * u));
  bolt.lineTo(center + QPointF(-14 * u, 70 * u));
  bolt.lineTo(center + QPointF(40 * u, -14 * u));
  bolt.lineTo(center + QPointF(2 * u, -14 * u));
  bolt.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(bolt);
}

}  // namespace

QImage drawIndicatorIcon(IndicatorIcon face, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before painting. The area outside
  // the tile's rounded corners stays transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kGrid, size / kGrid);
  const bool small = size < 48;
  const Palette& palette = face == IndicatorIcon::off ? kResting : kNight;
  // Later shapes cover earlier ones: the tile comes first, then stars and moon, and the laptop or
  // badge last.
  drawTile(painter, palette, small);
  if (!small) drawStars(painter, palette);
  switch (face) {
    case IndicatorIcon::off:
    case IndicatorIcon::awake:
      drawMoon(painter, palette, small ? QPointF(236, 272) : QPointF(240, 276), small ? 168 : 130);
      break;
    case IndicatorIcon::lidClosed:
      drawMoon(painter, palette, small ? QPointF(236, 190) : QPointF(256, 200), small ? 120 : 96);
      drawLaptop(painter, small);
      break;
    case IndicatorIcon::trigger:
      drawMoon(painter, palette, small ? QPointF(200, 220) : QPointF(240, 200), small ? 140 : 96);
      drawTriggerBadge(painter, small);
      break;
  }
  return image;
}

// QPixmap needs a running GUI application, so this is for the tray only. drawIndicatorIcon returns
// a QImage, which the icon writer can use without one.
QIcon indicatorIcon(IndicatorIcon face) {
  QIcon drawn;
  for (const int size : kIndicatorIconSizes)
    drawn.addPixmap(QPixmap::fromImage(drawIndicatorIcon(face, size)));
  const std::string_view name = iconName(face);
  // The drawings are the fallback, which fromTheme returns when the theme has no icon of that
  // name.
  return QIcon::fromTheme(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                          drawn);
}

}  // namespace tarnwick

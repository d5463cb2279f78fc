// The drawn icons. Shapes are placed on a 512-unit grid, the installer icon's, and scaled.
#include "indicator/IndicatorIcons.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <string_view>
#include <utility>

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
// The resting faces' lines: a grey that reads on light and dark panels alike.
const QColor kRestingLine{0xd0, 0xd4, 0xdc};
const QColor kRestingRim{0x2c, 0x30, 0x39, 0xc0};
// The stroke across the not-running face.
const QColor kStopped{0xd9, 0x4f, 0x3d};

QRectF tileRect(bool small) {
  const double inset = small ? 8 : 32;
  return {inset, inset, kGrid - 2 * inset, kGrid - 2 * inset};
}

double tileRadius(bool small) {
  return small ? 96 : 112;
}

void drawTile(QPainter& painter, const Palette& palette, bool small) {
  const QRectF tile = tileRect(small);
  QLinearGradient fill(0, tile.top(), 0, tile.bottom());
  fill.setColorAt(0, palette.tileTop);
  fill.setColorAt(1, palette.tileBottom);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(tile, tileRadius(small), tileRadius(small));
}

// A crescent: the disc at `center` less a disc shifted up and right.
QPainterPath crescent(QPointF center, double radius) {
  QPainterPath disc;
  disc.addEllipse(center, radius, radius);
  QPainterPath bite;
  bite.addEllipse(center + QPointF(radius * 0.55, -radius * 0.5), radius * 0.9, radius * 0.9);
  return disc.subtracted(bite);
}

void drawMoon(QPainter& painter, const Palette& palette, QPointF center, double radius) {
  QRadialGradient glow(center - QPointF(radius * 0.35, -radius * 0.2), radius * 1.2);
  glow.setColorAt(0, palette.moonLight);
  glow.setColorAt(1, palette.moonDark);
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawPath(crescent(center, radius));
}

// The resting faces keep only the lines of the awake one: the tile's edge and the moon's, no
// fill, so that they differ from it in shape and not in colour alone.
void drawRestingOutline(QPainter& painter, bool small) {
  const double width = small ? 40 : 22;
  const QRectF tile = tileRect(small).adjusted(width, width, -width, -width);
  const QPainterPath moon =
      small ? crescent(QPointF(236, 272), 150) : crescent(QPointF(240, 276), 130);
  // A dark rim under a light line, so that the lines read on light and dark panels alike.
  for (const auto& [colour, lineWidth] :
       {std::pair{kRestingRim, width * 1.8}, std::pair{kRestingLine, width}}) {
    QPen pen(colour, lineWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile, tileRadius(small) - width, tileRadius(small) - width);
    painter.drawPath(moon);
  }
}

// A stroke from corner to corner over the resting outline, cut free of it: nothing answers.
void drawStoppedStroke(QPainter& painter, bool small) {
  const double width = small ? 56 : 32;
  const QLineF stroke(96, 96, kGrid - 96, kGrid - 96);
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.setPen(QPen(Qt::transparent, width * 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(stroke);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QPen(kStopped, width, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(stroke);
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

// The closed laptop of the installer's icon. Small, it fills the tile's width in two bright
// bands, lid and base, so that it still reads at panel size; large, its light is on.
void drawLaptop(QPainter& painter, bool small) {
  const double lidTop = small ? 318 : 338;
  const double lidHeight = small ? 64 : 32;
  const double baseHeight = small ? 48 : 22;
  const double lidLeft = small ? 84 : 108;
  const double baseLeft = small ? 40 : 88;
  QLinearGradient lid(0, lidTop, 0, lidTop + lidHeight);
  lid.setColorAt(0, QColor(0xff, 0xff, 0xff));
  lid.setColorAt(1, QColor(0xd3, 0xd9, 0xe6));
  painter.setPen(Qt::NoPen);
  painter.setBrush(lid);
  painter.drawRoundedRect(QRectF(lidLeft, lidTop, kGrid - 2 * lidLeft, lidHeight), 12, 12);
  // A dark seam between lid and base keeps the two apart when the drawing is small.
  const double seam = small ? 20 : 0;
  painter.setBrush(QColor(0xb9, 0xc1, 0xd2));
  painter.drawRoundedRect(
      QRectF(baseLeft, lidTop + lidHeight + seam, kGrid - 2 * baseLeft, baseHeight), 14, 14);
  if (small) return;
  painter.setBrush(QColor(0x34, 0xc7, 0x59));
  painter.drawEllipse(QPointF(256, lidTop + lidHeight / 2), 6, 6);
}

// An amber badge with an "A" in the lower right: a condition of the person's, not a command,
// keeps the machine awake. No bolt and no green, which panels use for charging.
void drawTriggerBadge(QPainter& painter, bool small) {
  const double radius = small ? 136 : 96;
  const QPointF center(kGrid - (small ? 140 : 136), kGrid - (small ? 140 : 136));
  painter.setPen(QPen(QColor(0x1a, 0x22, 0x45), small ? 24 : 14));
  painter.setBrush(QColor(0xf5, 0xa6, 0x23));
  painter.drawEllipse(center, radius, radius);
  const double u = radius / 100.0;
  QPen letter(QColor(0x1a, 0x22, 0x45), 22 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(letter);
  painter.setBrush(Qt::NoBrush);
  QPainterPath a;
  a.moveTo(center + QPointF(-42 * u, 56 * u));
  a.lineTo(center + QPointF(0, -58 * u));
  a.lineTo(center + QPointF(42 * u, 56 * u));
  a.moveTo(center + QPointF(-26 * u, 18 * u));
  a.lineTo(center + QPointF(26 * u, 18 * u));
  painter.drawPath(a);
}

}  // namespace

QImage drawIndicatorIcon(IndicatorIcon face, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kGrid, size / kGrid);
  const bool small = size < 48;
  switch (face) {
    case IndicatorIcon::off:
      drawRestingOutline(painter, small);
      break;
    case IndicatorIcon::notRunning:
      drawRestingOutline(painter, small);
      drawStoppedStroke(painter, small);
      break;
    case IndicatorIcon::awake:
      drawTile(painter, kNight, small);
      if (!small) drawStars(painter, kNight);
      drawMoon(painter, kNight, small ? QPointF(236, 272) : QPointF(240, 276), small ? 168 : 130);
      break;
    case IndicatorIcon::lidClosed:
      drawTile(painter, kNight, small);
      if (!small) drawStars(painter, kNight);
      drawMoon(painter, kNight, small ? QPointF(226, 190) : QPointF(256, 200), small ? 124 : 96);
      drawLaptop(painter, small);
      break;
    case IndicatorIcon::trigger:
      drawTile(painter, kNight, small);
      if (!small) drawStars(painter, kNight);
      drawMoon(painter, kNight, small ? QPointF(200, 220) : QPointF(240, 200), small ? 140 : 96);
      drawTriggerBadge(painter, small);
      break;
  }
  return image;
}

QIcon indicatorIcon(IndicatorIcon face) {
  // A tray shows the largest picture it is sent, scaled to the panel: only the panel sizes, so
  // that it scales the drawing made to read there.
  QIcon drawn;
  for (const int size : kIndicatorPanelSizes)
    drawn.addPixmap(QPixmap::fromImage(drawIndicatorIcon(face, size)));
  const std::string_view name = iconName(face);
  return QIcon::fromTheme(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                          drawn);
}

}  // namespace tarnwick

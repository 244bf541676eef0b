/*
 * Draws the command icons as vector pictures through a custom icon engine. CommandIcon() wraps an
 * engine in a QIcon; when Qt paints the icon, paint() works out the size in device pixels and asks
 * pixmap() for it. That looks in the pixmap cache first, and on a miss scales a painter to the
 * grid and lets Draw() pick the picture. The drawing functions therefore work in grid units alone
 * and know nothing of pixels, modes or caching.
 */
#include "ui/main/CommandIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

namespace
{
// Every picture is drawn on a grid of 32 by 32 units, scaled to the size asked for.
constexpr qreal GridSize = 32.0;

const QColor Ink(0x34, 0x49, 0x5e);
const QColor Blue(0x2d, 0x7d, 0xd2);
const QColor LightBlue(0xd6, 0xe6, 0xf7);
const QColor Green(0x6f, 0xd0, 0x8c);
const QColor Red(0xd6, 0x45, 0x45);
const QColor LightRed(0xf8, 0xd7, 0xd7);
const QColor Paper(Qt::white);
const QColor Screen(0x2b, 0x34, 0x40);

// Round caps and joins keep line ends and corners soft; a line reaches half its width beyond its
// end points, which the pictures' margins must allow for.
QPen Stroke(const QColor& AColor, qreal AWidth = 2.0)
{
  return QPen(AColor, AWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawConnect(QPainter& APainter)
{
  // Two links of a chain, hooked into each other.
  APainter.setBrush(Qt::NoBrush);
  APainter.setPen(Stroke(Blue, 3.0));
  for (const QPointF& Centre : {QPointF(11.5, 20.5), QPointF(20.5, 11.5)})
  {
    // Saved and restored for each link, or the second one would be moved and turned on top of the
    // first.
    APainter.save();
    APainter.translate(Centre);
    // Qt turns clockwise for positive angles, so -45 lays the link along the rising diagonal. The
    // centres are about 12.7 units apart and a link is 18 long, so the two overlap by about 5.3.
    APainter.rotate(-45);
    APainter.drawRoundedRect(QRectF(-9, -4.5, 18, 9), 4.5, 4.5);
    APainter.restore();
  }
}

void DrawClusterHealth(QPainter& APainter)
{
  // A heart with a pulse across it.
  QPainterPath Heart;
  // Starts and ends at the lower tip. The right half mirrors the left about x = 16 (2.5 against
  // 29.5, 14.8 against 17.2), so a point changed on one side needs its partner changed too.
  Heart.moveTo(16, 28);
  Heart.cubicTo(6, 21, 2.5, 15, 2.5, 10.5);
  Heart.cubicTo(2.5, 6.5, 5.5, 3.5, 9.5, 3.5);
  Heart.cubicTo(12.5, 3.5, 14.8, 5.3, 16, 8);
  Heart.cubicTo(17.2, 5.3, 19.5, 3.5, 22.5, 3.5);
  Heart.cubicTo(26.5, 3.5, 29.5, 6.5, 29.5, 10.5);
  Heart.cubicTo(29.5, 15, 26, 21, 16, 28);
  APainter.setPen(Stroke(Red.darker(130)));
  APainter.setBrush(Red);
  APainter.drawPath(Heart);
  APainter.setPen(Stroke(Paper, 2.0));
  const QPointF Pulse[] = {{5.5, 15}, {11, 15}, {13, 11}, {16, 20}, {19, 12}, {21, 15}, {26.5, 15}};
  APainter.drawPolyline(Pulse, 7);
}

void DrawNodes(QPainter& APainter)
{
  // Three machines joined to each other.
  const QPointF Top(16, 7.5), Left(7, 24.5), Right(25, 24.5);
  APainter.setPen(Stroke(Ink));
  // The lines come first, so that the discs cover their ends.
  APainter.drawLine(Top, Left);
  APainter.drawLine(Top, Right);
  APainter.drawLine(Left, Right);
  APainter.setBrush(Blue);
  for (const QPointF& Centre : {Top, Left, Right})
    APainter.drawEllipse(Centre, 4.5, 4.5);
}

void DrawTemplates(QPainter& APainter)
{
  // A page with a folded corner and ruled lines.
  QPainterPath Page;
  Page.moveTo(6.5, 3);
  Page.lineTo(19.5, 3);
  Page.lineTo(25.5, 9);
  Page.lineTo(25.5, 29);
  Page.lineTo(6.5, 29);
  Page.closeSubpath();
  APainter.setPen(Stroke(Ink));
  APainter.setBrush(Paper);
  APainter.drawPath(Page);
  // Uses the two ends of the page's slanted edge, (19.5, 3) and (25.5, 9), so the flap fits the
  // cut corner exactly.
  const QPointF Fold[] = {{19.5, 3}, {19.5, 9}, {25.5, 9}};
  APainter.setBrush(LightBlue);
  APainter.drawPolygon(Fold, 3);
  APainter.setPen(Stroke(Blue));
  APainter.drawLine(QPointF(10.5, 14), QPointF(21.5, 14));
  APainter.drawLine(QPointF(10.5, 18.5), QPointF(21.5, 18.5));
  APainter.drawLine(QPointF(10.5, 23), QPointF(17.5, 23));
}

void DrawUsers(QPainter& APainter)
{
  // Two people, one behind the other.
  APainter.setPen(Stroke(Ink));
  APainter.setBrush(LightBlue);
  // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: 0 to 180 * 16 is
  // the upper half, closed by a flat base at y = 22. This figure is drawn first, so the front one
  // covers part of it.
  APainter.drawChord(QRectF(14.5, 15, 15, 14), 0, 180 * 16);
  APainter.drawEllipse(QPointF(22, 9.5), 4.5, 4.5);
  APainter.setBrush(Blue);
  APainter.drawChord(QRectF(2.5, 19, 19, 18), 0, 180 * 16);
  APainter.drawEllipse(QPointF(12, 12), 5.5, 5.5);
}

void DrawConsole(QPainter& APainter)
{
  // A terminal with a prompt.
  APainter.setPen(Stroke(Ink));
  APainter.setBrush(Screen);
  APainter.drawRoundedRect(QRectF(2.5, 5, 27, 22), 3, 3);
  APainter.setPen(Stroke(Green, 2.5));
  const QPointF Prompt[] = {{8, 11.5}, {13, 16}, {8, 20.5}};
  APainter.drawPolyline(Prompt, 3);
  APainter.setPen(Stroke(Paper, 2.5));
  APainter.drawLine(QPointF(15.5, 21), QPointF(23.5, 21));
}

void DrawFindDocuments(QPainter& APainter)
{
  // A magnifying glass.
  APainter.setPen(Stroke(Ink, 4.5));
  // Drawn before the lens, whose rim then covers the handle's inner end.
  APainter.drawLine(QPointF(19.5, 19.5), QPointF(27.5, 27.5));
  APainter.setPen(Stroke(Ink, 2.5));
  APainter.setBrush(LightBlue);
  APainter.drawEllipse(QPointF(13, 13), 9, 9);
  APainter.setPen(Stroke(Paper, 2.0));
  APainter.setBrush(Qt::NoBrush);
  // A highlight inside the rim: from 100 degrees on through 70 more, to 170, which is the upper
  // left.
  APainter.drawArc(QRectF(8, 8, 10, 10), 100 * 16, 70 * 16);
}

void DrawDeleteByQuery(QPainter& APainter)
{
  // A waste bin.
  APainter.setPen(Stroke(Ink));
  APainter.setBrush(Qt::NoBrush);
  APainter.drawRoundedRect(QRectF(12, 3.5, 8, 4), 1.5, 1.5);
  APainter.setBrush(LightRed);
  const QPointF Bin[] = {{7.5, 9}, {9.5, 29}, {22.5, 29}, {24.5, 9}};
  APainter.drawPolygon(Bin, 4);
  APainter.setPen(Stroke(Ink, 2.5));
  // The lid comes after the handle and the bin, and overlaps the edges where they meet it.
  APainter.drawLine(QPointF(4.5, 8), QPointF(27.5, 8));
  APainter.setPen(Stroke(Red));
  for (const qreal X : {12.5, 16.0, 19.5})
    APainter.drawLine(QPointF(X, 13), QPointF(X, 25));
}

void Draw(TCommandIcon AIcon, QPainter& APainter)
{
  // Without a default case, a new TCommandIcon value needs its own case here, or its icon stays
  // transparent.
  switch (AIcon)
  {
  case TCommandIcon::Connect:
    DrawConnect(APainter);
    break;
  case TCommandIcon::ClusterHealth:
    DrawClusterHealth(APainter);
    break;
  case TCommandIcon::Nodes:
    DrawNodes(APainter);
    break;
  case TCommandIcon::Templates:
    DrawTemplates(APainter);
    break;
  case TCommandIcon::Users:
    DrawUsers(APainter);
    break;
  case TCommandIcon::Console:
    DrawConsole(APainter);
    break;
  case TCommandIcon::FindDocuments:
    DrawFindDocuments(APainter);
    break;
  case TCommandIcon::DeleteByQuery:
    DrawDeleteByQuery(APainter);
    break;
  }
}

// Draws its picture afresh for every size (kept in the pixmap cache).
class TCommandIconEngine : public QIconEngine
{
public:
  explicit TCommandIconEngine(TCommandIcon AIcon) : FIcon(AIcon) {}

  QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State) override
  {
    // A painter cannot draw on a pixmap without pixels, so an empty size gets a null pixmap.
    if (ASize.isEmpty())
      return {};
    // Nodes at 32 by 32, enabled, gives "corvantis-command-2-32x32-0". The number is the enum's
    // position, and every mode but Disabled shares one entry.
    const QString Key = QStringLiteral("corvantis-command-%1-%2x%3-%4")
                            .arg(static_cast<int>(FIcon))
                            .arg(ASize.width())
                            .arg(ASize.height())
                            .arg(AMode == QIcon::Disabled ? 1 : 0);
    QPixmap Result;
    if (QPixmapCache::find(Key, &Result))
      return Result;
    Result = QPixmap(ASize);
    Result.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is handed to the style or the cache.
      QPainter Painter(&Result);
      Painter.setRenderHint(QPainter::Antialiasing);
      // Square, centred in a size that is not.
      const qreal Side = qMin(ASize.width(), ASize.height());
      // For 48 by 32 the side is 32, so the picture moves 8 to the right and 0 down, at scale 1.
      // Moving before scaling keeps the offset in pixels.
      Painter.translate((ASize.width() - Side) / 2, (ASize.height() - Side) / 2);
      Painter.scale(Side / GridSize, Side / GridSize);
      Draw(FIcon, Painter);
    }
    if (AMode == QIcon::Disabled)
    {
      QStyleOption Option;
      Option.palette = QApplication::palette();
      Result = QApplication::style()->generatedIconPixmap(QIcon::Disabled, Result, &Option);
    }
    QPixmapCache::insert(Key, Result);
    return Result;
  }

  void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode AMode, QIcon::State AState) override
  {
    // At a ratio of 1.5, a 24 by 24 rectangle asks for 36 by 36 pixels; setting the ratio on the
    // result makes it 24 by 24 again for drawing, with one picture pixel to each screen pixel. The
    // ratio is set on this copy, not on the cached pixmap.
    const qreal Ratio = APainter->device() ? APainter->device()->devicePixelRatioF() : 1.0;
    QPixmap Picture = pixmap(ARect.size() * Ratio, AMode, AState);
    Picture.setDevicePixelRatio(Ratio);
    APainter->drawPixmap(ARect, Picture);
  }

  // Any size can be drawn, so the size asked for is the size given.
  QSize actualSize(const QSize& ASize, QIcon::Mode, QIcon::State) override { return ASize; }
  // Qt calls this when a shared QIcon needs an engine of its own; the caller owns the result.
  QIconEngine* clone() const override { return new TCommandIconEngine(FIcon); }
  QString key() const override { return QStringLiteral("TCommandIconEngine"); }

private:
  TCommandIcon FIcon;
};
} // namespace

QIcon CommandIcon(TCommandIcon AIcon)
{
  // The QIcon takes ownership of the engine.
  return QIcon(new TCommandIconEngine(AIcon));
}

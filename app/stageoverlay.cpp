/*
 * Turns stage states into a picture and shows it: drawStageList paints the LCD background, a
 * bullet and the text of each stage into a transparent image at the given pixel ratio, and
 * StageOverlay draws whatever image it was last given at its top-left corner, or nothing while
 * that image is null.
 */
#include "app/stageoverlay.h"

#include <QCoreApplication>
#include <QPainter>

#include "app/panel.h"

StageOverlay::StageOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void StageOverlay::setImage(QImage image) { m_image = std::move(image); }

void StageOverlay::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter painter(this);
  // The image's own device pixel ratio sets its drawn size, so a high-resolution overlay covers
  // the same logical area as one at ratio 1.
  painter.drawImage(0, 0, m_image);
}

namespace {

// Grey, and any value outside the listed colours, falls through to mid-grey.
QColor colourOf(StageColour colour) {
  switch (colour) {
    case StageColour::Green: return QColor(0, 255, 0);
    case StageColour::Yellow: return QColor(255, 255, 0);
    case StageColour::Red: return QColor(255, 0, 0);
    case StageColour::Grey: break;
  }
  return QColor(128, 128, 128);
}

}  // namespace

QImage drawStageList(const StageList& stages, const QImage& background, QSize size, QPoint panelOrigin,
                     qreal devicePixelRatio) {
  // At the screen's resolution, like the panel it stands in for.
  QImage overlay(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  overlay.setDevicePixelRatio(devicePixelRatio);
  overlay.fill(Qt::transparent);
  QPainter canvas(&overlay);
  // Positions below are window pixels; the overlay starts at the panel's corner.
  canvas.translate(-panelOrigin);
  canvas.setFont(panelFont(15, false, &overlay));
  canvas.setBrush(Qt::NoBrush);
  // After the translation this lands at the overlay's own (0, 0), so the background fills it from
  // its corner.
  canvas.drawImage(panelOrigin, background);
  for (int i = 1; i <= kStageCount; ++i) {
    // Stages are 25 pixels apart from row 95: stage 1 has its bullet at (108, 102) and its text
    // box at (120, 95).
    const int y = 70 + 25 * i;
    // The colour array is indexed from 0, while stage numbers run from 1.
    canvas.setPen(colourOf(stages.colours[static_cast<size_t>(i - 1)]));
    canvas.drawEllipse(QRect(108, y + 7, 3, 3));
    canvas.drawText(QRect(120, y, 400, 40), Qt::AlignLeft | Qt::AlignTop, stageText(i));
  }
  if (stages.starting) {
    canvas.setPen(QColor(0, 255, 0));
    canvas.drawText(QRect(110, 295, 400, 40), Qt::AlignLeft | Qt::AlignTop,
                    QCoreApplication::translate("StageOverlay", "Ok, starting..."));
  }
  canvas.end();
  return overlay;
}

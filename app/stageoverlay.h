// The stage list over the LCD area while the link comes up. The widget keeps its
// own copy of the picture and lets mouse presses through to the window.
#pragma once

#include <QImage>
#include <QWidget>

#include "core/stages.h"

class StageOverlay : public QWidget {
 public:
  explicit StageOverlay(QWidget* parent);

  // The picture shown; a null image shows nothing (the panel beneath).
  void setImage(QImage image);
  const QImage& image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

// The stage list as drawn over the panel, a picture of the given size whose corner
// lies at panelOrigin on the window: the LCD background, a bullet and the text of
// every stage in its colour, and "Ok, starting..." once all have passed.
QImage drawStageList(const StageList& stages, const QImage& background, QSize size, QPoint panelOrigin,
                     qreal devicePixelRatio = 1);

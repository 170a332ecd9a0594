// Shared by the panel and tray tests: a GUI application for fonts, a gadget list
// whose variables can be bound to values, synthetic panel art, and the panel
// fixture that composes one from the other.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

#include "app/panel.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"

inline void ensureGuiApplication() {
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "panel_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
}

// The 27 gadget variables of room 0, all unbound until set binds one to a value.
class BoundVars {
 public:
  BoundVars() { createGadgetVariables(vars, 0); }
  void set(int position, VariantValue value) {
    auto var = std::make_unique<VexelVariable>(vars.items(position)->name, 0x100 + position, 4, 1, 0, ScopeGlobal,
                                               TypeLong, "", value);
    vars.items(position)->bind(var.get());
    m_table.add(std::move(var));
  }
  GadgetVariables vars;

 private:
  AllocationTable m_table;
};

// Plain colours so that every drawn element can be told apart by a pixel.
namespace synth {
const QRgb kField = qRgb(19, 46, 165);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kLegend = qRgb(1, 2, 3);
const QRgb kFanOff = qRgb(10, 0, 0);
const QRgb kFanHeat = qRgb(20, 0, 0);
const QRgb kFanCool = qRgb(30, 0, 0);
const QRgb kPresence = qRgb(40, 0, 0);
const QRgb kBioOffset = qRgb(50, 0, 0);
const QRgb kFanMax = qRgb(60, 0, 0);
const QRgb kValveOpen = qRgb(70, 0, 0);
const QRgb kValveClose = qRgb(80, 0, 0);
const QRgb kLight = qRgb(0, 90, 0);
const QRgb kLightOff = qRgb(0, 100, 0);
const QRgb kFill = qRgb(0, 0, 110);
const QRgb kMark = qRgb(0, 0, 120);
const QRgb kVeil = qRgb(0, 130, 130);

// Where each full-size overlay puts its one opaque pixel (overlay coordinates);
// on the panel they land 9 to the right and 13 down.
inline QPoint spot(QRgb colour) { return QPoint(qRed(colour) / 10, 0); }

inline QImage overlay(QSize size, QRgb colour, QPoint at) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(at, colour);
  return image;
}

inline QImage solid(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

inline PanelImages images() {
  const QSize layer(388, 278);
  PanelImages images;
  images.background = solid(QSize(403, 297), kField);
  images.noVars = overlay(layer, kLegend, QPoint(100, 100));
  images.fanOff = overlay(layer, kFanOff, spot(kFanOff));
  images.fanHeat = overlay(layer, kFanHeat, spot(kFanHeat));
  images.fanCool = overlay(layer, kFanCool, spot(kFanCool));
  images.presence = overlay(layer, kPresence, spot(kPresence));
  images.bioOffset = overlay(layer, kBioOffset, spot(kBioOffset));
  images.fanMax = overlay(layer, kFanMax, spot(kFanMax));
  images.valveOpen = overlay(layer, kValveOpen, spot(kValveOpen));
  images.valveClose = overlay(layer, kValveClose, spot(kValveClose));
  images.light = solid(QSize(36, 37), kLight);
  images.lightOff = solid(QSize(36, 37), kLightOff);
  images.fill = solid(QSize(20, 20), kFill);
  images.mark = solid(QSize(20, 20), kMark);
  images.off = solid(QSize(403, 297), kVeil);
  return images;
}

inline QPoint panelSpot(QRgb colour) { return spot(colour) + QPoint(9, 13); }
}  // namespace synth

inline QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }
inline bool isWhite(const QImage& image, int x, int y) { return rgb(image, x, y) == synth::kWhite; }

// Count of white pixels in a rectangle, for "nothing drawn here" checks.
inline int whiteCount(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += isWhite(image, x, y) ? 1 : 0;
    }
  }
  return count;
}

// The panel composed from the synthetic art with the values bound in m_room.
class PanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureGuiApplication(); }

  QImage compose() {
    QImage work;
    composePanel(work, m_room.vars, m_images);
    return work;
  }

  BoundVars m_room;
  PanelImages m_images = synth::images();
};

// The panel as it must look with nothing drawn but the legend.
inline QImage bareLegend(const PanelImages& images) {
  QImage expected = images.background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&expected);
  canvas.drawImage(QPoint(9, 13), images.noVars);
  return expected;
}

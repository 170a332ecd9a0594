// Shared by the panel and tray tests: a GUI application for fonts, a gadget list
// whose variables can be bound to values, and synthetic panel art.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

#include "gadgetvariables.h"
#include "panel.h"
#include "allocationtable.h"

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

// The 27 gadget variables of room 0, all unbound until Set binds one to a value.
class BoundVars {
 public:
  BoundVars() { createGadgetVariables(vars, 0); }
  void set(int position, VariantValue value) {
    auto var = std::make_unique<VexelVariable>(vars.items(position)->m_name, 0x100 + position, 4, 1, 0,
                                           ScopeGlobal, TypeLong, "", value);
    vars.items(position)->bind(var.get());
    table.add(std::move(var));
  }
  GadgetVariables vars;

 private:
  AllocationTable table;
};

// Plain colours so that every drawn element can be told apart by a pixel.
namespace Synth {
const QRgb Field = qRgb(19, 46, 165);
const QRgb White = qRgb(255, 255, 255);
const QRgb Legend = qRgb(1, 2, 3);
const QRgb fanOff = qRgb(10, 0, 0);
const QRgb fanHeat = qRgb(20, 0, 0);
const QRgb fanCool = qRgb(30, 0, 0);
const QRgb presence = qRgb(40, 0, 0);
const QRgb bioOffset = qRgb(50, 0, 0);
const QRgb fanMax = qRgb(60, 0, 0);
const QRgb valveOpen = qRgb(70, 0, 0);
const QRgb valveClose = qRgb(80, 0, 0);
const QRgb light = qRgb(0, 90, 0);
const QRgb lightOff = qRgb(0, 100, 0);
const QRgb fill = qRgb(0, 0, 110);
const QRgb mark = qRgb(0, 0, 120);
const QRgb Veil = qRgb(0, 130, 130);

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
  images.background = solid(QSize(403, 297), Field);
  images.noVars = overlay(layer, Legend, QPoint(100, 100));
  images.fanOff = overlay(layer, fanOff, spot(fanOff));
  images.fanHeat = overlay(layer, fanHeat, spot(fanHeat));
  images.fanCool = overlay(layer, fanCool, spot(fanCool));
  images.presence = overlay(layer, presence, spot(presence));
  images.bioOffset = overlay(layer, bioOffset, spot(bioOffset));
  images.fanMax = overlay(layer, fanMax, spot(fanMax));
  images.valveOpen = overlay(layer, valveOpen, spot(valveOpen));
  images.valveClose = overlay(layer, valveClose, spot(valveClose));
  images.light = solid(QSize(36, 37), light);
  images.lightOff = solid(QSize(36, 37), lightOff);
  images.fill = solid(QSize(20, 20), fill);
  images.mark = solid(QSize(20, 20), mark);
  images.off = solid(QSize(403, 297), Veil);
  return images;
}

inline QPoint panelSpot(QRgb colour) { return spot(colour) + QPoint(9, 13); }
}  // namespace Synth

inline QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }
inline bool isWhite(const QImage& image, int x, int y) { return rgb(image, x, y) == Synth::White; }

// m_count of white pixels in a rectangle, for "nothing drawn here" checks.
inline int whiteCount(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += isWhite(image, x, y) ? 1 : 0;
    }
  }
  return count;
}

// Shared by the panel and tray tests: a GUI application for fonts, a gadget list
// whose variables can be bound to values, and synthetic panel art.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

#include "uGadgetVars.h"
#include "uPanel.h"
#include "uVexelVars.h"

inline void EnsureGuiApplication() {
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
class TBoundVars {
 public:
  TBoundVars() { CreateGadgetVars(Vars, 0); }
  void Set(int position, TVariantValue value) {
    auto var = std::make_unique<TVexelVar>(Vars.Items(position)->Name, 0x100 + position, 4, 1, 0,
                                           asGlobal, atLong, "", value);
    Vars.Items(position)->Bind(var.get());
    Table.Add(std::move(var));
  }
  TGadgetVarList Vars;

 private:
  TVexelVarList Table;
};

// Plain colours so that every drawn element can be told apart by a pixel.
namespace Synth {
const QRgb Field = qRgb(19, 46, 165);
const QRgb White = qRgb(255, 255, 255);
const QRgb Legend = qRgb(1, 2, 3);
const QRgb FanOff = qRgb(10, 0, 0);
const QRgb FanHeat = qRgb(20, 0, 0);
const QRgb FanCool = qRgb(30, 0, 0);
const QRgb Presence = qRgb(40, 0, 0);
const QRgb BioOffset = qRgb(50, 0, 0);
const QRgb FanMax = qRgb(60, 0, 0);
const QRgb ValveOpen = qRgb(70, 0, 0);
const QRgb ValveClose = qRgb(80, 0, 0);
const QRgb Light = qRgb(0, 90, 0);
const QRgb LightOff = qRgb(0, 100, 0);
const QRgb Fill = qRgb(0, 0, 110);
const QRgb Mark = qRgb(0, 0, 120);
const QRgb Veil = qRgb(0, 130, 130);

// Where each full-size overlay puts its one opaque pixel (overlay coordinates);
// on the panel they land 9 to the right and 13 down.
inline QPoint Spot(QRgb colour) { return QPoint(qRed(colour) / 10, 0); }

inline QImage Overlay(QSize size, QRgb colour, QPoint at) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(at, colour);
  return image;
}

inline QImage Solid(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

inline TPanelImages Images() {
  const QSize layer(388, 278);
  TPanelImages images;
  images.Background = Solid(QSize(403, 297), Field);
  images.NoVars = Overlay(layer, Legend, QPoint(100, 100));
  images.FanOff = Overlay(layer, FanOff, Spot(FanOff));
  images.FanHeat = Overlay(layer, FanHeat, Spot(FanHeat));
  images.FanCool = Overlay(layer, FanCool, Spot(FanCool));
  images.Presence = Overlay(layer, Presence, Spot(Presence));
  images.BioOffset = Overlay(layer, BioOffset, Spot(BioOffset));
  images.FanMax = Overlay(layer, FanMax, Spot(FanMax));
  images.ValveOpen = Overlay(layer, ValveOpen, Spot(ValveOpen));
  images.ValveClose = Overlay(layer, ValveClose, Spot(ValveClose));
  images.Light = Solid(QSize(36, 37), Light);
  images.LightOff = Solid(QSize(36, 37), LightOff);
  images.Fill = Solid(QSize(20, 20), Fill);
  images.Mark = Solid(QSize(20, 20), Mark);
  images.Off = Solid(QSize(403, 297), Veil);
  return images;
}

inline QPoint PanelSpot(QRgb colour) { return Spot(colour) + QPoint(9, 13); }
}  // namespace Synth

inline QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }
inline bool IsWhite(const QImage& image, int x, int y) { return Rgb(image, x, y) == Synth::White; }

// Count of white pixels in a rectangle, for "nothing drawn here" checks.
inline int WhiteCount(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += IsWhite(image, x, y) ? 1 : 0;
    }
  }
  return count;
}

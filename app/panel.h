// The LCD panel: composes the 403 x 297 room picture from the PNG layers of the
// current colour theme, white lines and white text, off-screen.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/roomvalues.h"
#include "drawing/panelgeometry.h"

class QPaintDevice;
class QPainter;
class GadgetVariables;

// The fifteen panel pictures, kept in premultiplied ARGB for fast blending.
struct PanelImages {
  QImage background;
  QImage presence, bioOffset, fanCool, fanHeat, fanOff, fanMax, light, valveOpen, valveClose, mark, fill, lightOff, off,
      noVars;
};

// Loads the fourteen layers and the BLIND background from ":/panel/<NAME>.png",
// drawn for a device of the given pixel ratio (the panel is then composed at that
// ratio); throws std::runtime_error when one is missing or cannot be decoded.
void loadPanelImages(PanelImages& images, qreal devicePixelRatio = 1);
// background of a colour theme: 1 black, 2 green, 3 olive, 4 wood, anything else blue.
QImage loadPanelBackground(int lcdColor, qreal devicePixelRatio = 1);
void freePanelImages(PanelImages& images);

// Point size := size * 96 / pixelsPerInch, halves to even, so that a text keeps its
// designed pixel size on a device of any logical resolution.
void scaleFont(QFont& font, int pixelsPerInch);
// "Arial" at the given point size, scaled for the device it will be drawn on.
QFont panelFont(int pointSize, bool bold, const QPaintDevice* device);

// A text to draw in white with a clear background, anchored at its top-left corner.
struct PanelText {
  QString text;
  QFont font;
  QPoint topLeft;
};
void drawPanelText(QPainter& canvas, const PanelText& text);

// Tenths of a degree as the big part ("21.") and the small part ("5").
struct TenthsText {
  QString big;
  QString small;
};
TenthsText formatTenths(int32_t tenths);

// Remaining time presetSeconds - elapsedSeconds as "m:ss"; prefix is the "m:" part that
// anchors the colon. A timer past its preset shows 0:00.
struct RemainingText {
  QString text;
  QString prefix;
};
RemainingText formatRemaining(int32_t presetSeconds, int32_t elapsedSeconds);

// Placement of the panel's texts on a device (its resolution picks the font scaling).
// A reading: big part ending at xEnd with its top at y, small part starting at xEnd
// and lowered so that both parts share nearly the same bottom line.
std::pair<PanelText, PanelText> readingLayout(const QString& big, const QString& small, bool smallBold, int xEnd, int y,
                                              const QPaintDevice* device);
PanelText clockTextLayout(int32_t daymin, const QPaintDevice* device);
// Timer text whose "m:" prefix ends at colonEnd.
PanelText remainingTextLayout(int32_t presetSeconds, int32_t elapsedSeconds, int colonEnd, const QPaintDevice* device);
std::pair<PanelText, PanelText> bioOffsetLayout(int32_t tenths, const QPaintDevice* device);

// Top row of the remaining-time bar: 78 when nothing has elapsed, 226 when empty.
int timerBarTop(int32_t presetSeconds, int32_t elapsedSeconds);

// The element drawers, in the order composePanel calls them. The pen is shared:
// widths set by one drawer carry on to the next.
void drawClock(QPainter& canvas, const GadgetVariables& vars);
void drawReadings(QPainter& canvas, const GadgetVariables& vars);
void drawDayTimeline(QPainter& canvas, const GadgetVariables& vars);
void drawTimeMarker(int x, int y, QPainter& canvas);
void drawPresence(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);
void drawBioOffset(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);
void drawFanMode(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);
void drawFanMax(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);
void drawLights(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);
void drawValve(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);
void drawFanSpeed(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images);

// Sets the canvas up as the panel expects: white 1-pixel pen, clear brush, no antialiasing.
void preparePanelCanvas(QPainter& canvas);

// background, legend, every element and, when the room is off, the veil, into work.
// Work takes the background's device pixel ratio: everything is drawn at the
// same logical positions at that resolution.
void composePanel(QImage& work, const GadgetVariables& vars, const PanelImages& images);

// What a composed panel depends on: the value of each gadget variable (none when
// unbound) and the colour theme's background; the other layers never change once loaded.
struct PanelInputs {
  std::vector<std::optional<VariantValue>> values;
  qint64 background = 0;
  bool operator==(const PanelInputs&) const = default;
};
PanelInputs panelInputs(const GadgetVariables& vars, const PanelImages& images);

// The LCD panel: composes the 403 x 297 room picture from the PNG layers of the
// current colour theme, white lines and white text, off-screen.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <utility>

class QPaintDevice;
class QPainter;
class TGadgetVarList;

// The fifteen panel pictures, kept in premultiplied ARGB for fast blending.
struct TPanelImages {
  QImage Background;
  QImage Presence, BioOffset, FanCool, FanHeat, FanOff, FanMax, Light, ValveOpen, ValveClose,
      Mark, Fill, LightOff, Off, NoVars;
};

// Loads the fourteen layers and the BLIND background from ":/panel/<NAME>.png";
// throws std::runtime_error when one is missing or cannot be decoded.
void LoadPanelImages(TPanelImages& images);
// Background of a colour theme: 1 black, 2 green, 3 olive, 4 wood, anything else blue.
QImage LoadPanelBackground(int lcdColor);
void FreePanelImages(TPanelImages& images);

// Point size := size * 96 / pixelsPerInch, halves to even, so that a text keeps its
// designed pixel size on a device of any logical resolution.
void ScaleFont(QFont& font, int pixelsPerInch);
// "Arial" at the given point size, scaled for the device it will be drawn on.
QFont PanelFont(int pointSize, bool bold, const QPaintDevice* device);

// A text to draw in white with a clear background, anchored at its top-left corner.
struct TPanelText {
  QString Text;
  QFont Font;
  QPoint TopLeft;
};
void DrawPanelText(QPainter& canvas, const TPanelText& text);

// Tenths of a degree as the big part P ("21.") and the small part S ("5").
struct TTenthsText {
  QString P;
  QString S;
};
TTenthsText FormatTenths(int32_t v);

// Remaining time pt - et as "m:ss"; Prefix is the "m:" part that anchors the colon.
// A timer past its preset shows 0:00.
struct TRemainingText {
  QString Text;
  QString Prefix;
};
TRemainingText FormatRemaining(int32_t pt, int32_t et);

// Placement of the panel's texts on a device (its resolution picks the font scaling).
// A reading: big part ending at xEnd with its top at y, small part starting at xEnd
// and lowered so that both parts share nearly the same bottom line.
std::pair<TPanelText, TPanelText> ReadingLayout(const QString& big, const QString& small,
                                                bool smallBold, int xEnd, int y,
                                                const QPaintDevice* device);
TPanelText ClockTextLayout(int32_t daymin, const QPaintDevice* device);
// Timer text whose "m:" prefix ends at colonEnd.
TPanelText RemainingTextLayout(int32_t pt, int32_t et, int colonEnd, const QPaintDevice* device);
std::pair<TPanelText, TPanelText> BioOffsetLayout(int32_t v, const QPaintDevice* device);

// Day scale position of a minute value: 0:00 and 24:00 at x = 59, 290 pixels long.
int TimelineX(int32_t minutes);
// Top row of the remaining-time bar: 78 when nothing has elapsed, 226 when empty.
int TimerBarTop(int32_t pt, int32_t et);

// The room counts as off only when room_enable is bound and not above 0.
bool RoomIsOff(const TGadgetVarList& vars);

// The element drawers, in the order ComposePanel calls them. The pen is shared:
// widths set by one drawer carry on to the next.
void DrawClock(QPainter& canvas, const TGadgetVarList& vars);
void DrawReadings(QPainter& canvas, const TGadgetVarList& vars);
void DrawDayTimeline(QPainter& canvas, const TGadgetVarList& vars);
void DrawTimeMarker(int x, int y, QPainter& canvas);
void DrawPresence(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);
void DrawBioOffset(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);
void DrawFanMode(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);
void DrawFanMax(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);
void DrawLights(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);
void DrawValve(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);
void DrawFanSpeed(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images);

// Sets the canvas up as the panel expects: white 1-pixel pen, clear brush, no antialiasing.
void PreparePanelCanvas(QPainter& canvas);

// Background, legend, every element and, when the room is off, the veil, into work.
void ComposePanel(QImage& work, const TGadgetVarList& vars, const TPanelImages& images);

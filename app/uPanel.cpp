/*
 * Composes the panel picture from the bound gadget variables. LoadPanelImages must fill
 * TPanelImages first; each layer is cropped to its drawn pixels, and its offset lets DrawLayer
 * place it back at LayerOrigin. ComposePanel copies the background and paints the parts in a fixed
 * order, later ones over earlier ones; each Draw function skips what its variables leave unbound.
 * Positions are panel pixels, and fonts go through ScaleFont so that point sizes meant for 96 dpi
 * keep their pixel size on other devices.
 */
#include "uPanel.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "uGadgetVars.h"
#include "uVexelVars.h"

namespace {

const QColor White(255, 255, 255);

// Overlays and full-size layers are laid out for this corner of the panel.
const QPoint LayerOrigin(9, 13);

// Throws std::runtime_error when the resource is missing; the image is converted to premultiplied
// ARGB for painting.
QImage LoadPanelResource(const char* name) {
  const QString path = QStringLiteral(":/panel/%1.png").arg(QLatin1String(name));
  QImage image(path);
  if (image.isNull()) {
    throw std::runtime_error(std::string("Cannot load panel image ") + name);
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The full-size overlays are mostly transparent: each is kept cropped to its
// drawn pixels, its place on the layer held in the image's offset. That saves
// a few megabytes for the program's whole life.
QImage LoadPanelLayer(const char* name) {
  const QImage full = LoadPanelResource(name);
  int left = full.width(), top = full.height(), right = -1, bottom = -1;
  for (int y = 0; y < full.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(full.constScanLine(y));
    for (int x = 0; x < full.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // Every pixel is transparent: the layer becomes a null image.
  if (right < 0) return QImage();
  // QRect from two points includes both corners, so the right and bottom pixels found are kept.
  QImage cropped = full.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
  cropped.setOffset(QPoint(left, top));
  return cropped;
}

// Draws an overlay at the layer origin, moved by its crop offset ((0, 0) when uncropped).
void DrawLayer(QPainter& canvas, const QImage& layer) { canvas.drawImage(LayerOrigin + layer.offset(), layer); }

// Empty when nothing is bound at the position; otherwise the variable's value as an integer.
std::optional<int32_t> BoundValue(const TGadgetVarList& vars, int position) {
  const TVexelVar* var = BoundVar(vars, position);
  if (var == nullptr) {
    return std::nullopt;
  }
  return VariantToInt(var->Value);
}

// An unbound variable counts as off, and so does zero or any negative value.
bool IsOn(const TGadgetVarList& vars, int position) {
  const auto v = BoundValue(vars, position);
  return v && *v > 0;
}

// A cosmetic one-pixel pen stays one device pixel whatever the transform.
QPen WhitePen(int width) {
  if (width <= 1) {
    QPen pen(White, 1);
    pen.setCosmetic(true);
    return pen;
  }
  // Wide lines have round ends, as the platform's geometric pens draw them.
  return QPen(White, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A line includes its start and excludes its end. One-pixel lines on the panel are
// only rows and strokes, which are filled as exact pixel runs; wider lines are drawn
// whole with their round ends.
void PanelLine(QPainter& canvas, QPoint from, QPoint to) {
  if (canvas.pen().width() > 1) {
    canvas.drawLine(from, to);
    return;
  }
  if (from == to) {
    return;
  }
  // The sign of each axis. For (364, y) to (372, y) the step is (1, 0), last is (371, y) and the
  // run fills 8 pixels; for a stroke from (x, 270) to (x, 263) it fills rows 264 to 270.
  const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
  const QPoint last = to - step;
  const QRect run(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                  QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y())));
  canvas.fillRect(run, canvas.pen().color());
}

QString TimeText(int64_t minutes, int64_t seconds) {
  // Seconds are padded to two digits, so 5 and 7 give "5:07".
  return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

// The first value at or after from with the given parity: FirstOfParity(80, 1) is 81,
// FirstOfParity(79, 1) is 79.
int FirstOfParity(int from, int parity) { return (std::abs(from) % 2 == parity) ? from : from + 1; }

// Remaining-time bar: even rows from the bar's top down to row 225.
void DrawTimerBar(QPainter& canvas, int32_t pt, int32_t et, int xBegin, int xEnd) {
  canvas.setPen(WhitePen(1));
  for (int y = FirstOfParity(TimerBarTop(pt, et), 0); y <= 225; y += 2) {
    PanelLine(canvas, QPoint(xBegin, y), QPoint(xEnd, y));
  }
}

}  // namespace

// Light, Mark, Fill, LightOff, Off and Background stay uncropped, because they are drawn at
// explicit points rather than through DrawLayer. A missing resource throws, and the images already
// loaded stay assigned.
void LoadPanelImages(TPanelImages& images) {
  images.Presence = LoadPanelLayer("PRESENCE");
  images.BioOffset = LoadPanelLayer("BIOOFFSET");
  images.FanCool = LoadPanelLayer("FANCOOL");
  images.FanHeat = LoadPanelLayer("FANHEAT");
  images.FanOff = LoadPanelLayer("FANOFF");
  images.FanMax = LoadPanelLayer("FANMAX");
  images.Light = LoadPanelResource("LIGHT");
  images.ValveOpen = LoadPanelLayer("VALVEOPEN");
  images.ValveClose = LoadPanelLayer("VALVECLOSE");
  images.Mark = LoadPanelResource("MARK");
  images.Fill = LoadPanelResource("FILL");
  images.LightOff = LoadPanelResource("LIGHTOFF");
  images.Off = LoadPanelResource("OFF");
  images.NoVars = LoadPanelLayer("NOVARS");
  images.Background = LoadPanelResource("BLIND");
}

// Values 1 to 4 pick a coloured background; any other value gives the plain one.
QImage LoadPanelBackground(int lcdColor) {
  switch (lcdColor) {
    case 1:
      return LoadPanelResource("BLIND_BLACK");
    case 2:
      return LoadPanelResource("BLIND_GREEN");
    case 3:
      return LoadPanelResource("BLIND_OLIVE");
    case 4:
      return LoadPanelResource("BLIND_WOOD");
    default:
      return LoadPanelResource("BLIND");
  }
}

// Resets every image to null.
void FreePanelImages(TPanelImages& images) { images = TPanelImages{}; }

void ScaleFont(QFont& font, int pixelsPerInch) {
  // At 120 dpi a 15-point font becomes 96 × 15 / 120 = 12 points; at 96 dpi it is unchanged.
  font.setPointSize(RoundHalfEven(font.pointSizeF() * 96.0 / pixelsPerInch));
}

QFont PanelFont(int pointSize, bool bold, const QPaintDevice* device) {
  QFont font(QStringLiteral("Arial"));
  font.setBold(bold);
  font.setPointSize(pointSize);
  ScaleFont(font, device->logicalDpiY());
  return font;
}

void DrawPanelText(QPainter& canvas, const TPanelText& text) {
  canvas.setFont(text.Font);
  const QFontMetrics metrics(text.Font, canvas.device());
  // TopLeft is the top of the text; the baseline lies one ascent below it.
  canvas.drawText(QPoint(text.TopLeft.x(), text.TopLeft.y() + metrics.ascent()), text.Text);
}

// The value is in tenths: 123 gives "12." and "3", and -25 gives "-2." and "5".
TTenthsText FormatTenths(int32_t v) {
  TTenthsText text;
  // Between -1 and 0 degrees the integer part is 0, which would lose the sign.
  if (v > -10 && v < 0) {
    text.P = QStringLiteral("-");
  }
  text.P += QString::number(v / 10) + QLatin1Char('.');
  text.S = QString::number(std::abs(v % 10));
  return text;
}

TRemainingText FormatRemaining(int32_t pt, int32_t et) {
  // Past its preset the timer has nothing left; it does not count on as negative time.
  const int64_t r = std::max<int64_t>(int64_t{pt} - et, 0);
  return {TimeText(r / 60, r % 60), QStringLiteral("%1:").arg(r / 60)};
}

std::pair<TPanelText, TPanelText> ReadingLayout(const QString& big, const QString& small,
                                                bool smallBold, int xEnd, int y,
                                                const QPaintDevice* device) {
  const QFont bigFont = PanelFont(22, true, device);
  const QFont smallFont = PanelFont(16, smallBold, device);
  const QFontMetrics bigMetrics(bigFont, device);
  const QFontMetrics smallMetrics(smallFont, device);
  // The big part is right-aligned to end at xEnd; the small part starts at xEnd, its bottom 2
  // pixels above the big part's bottom.
  return {
      TPanelText{big, bigFont, QPoint(xEnd - bigMetrics.horizontalAdvance(big), y)},
      TPanelText{small, smallFont,
                 QPoint(xEnd, y + bigMetrics.height() - smallMetrics.height() - 2)},
  };
}

TPanelText ClockTextLayout(int32_t daymin, const QPaintDevice* device) {
  const QFont font = PanelFont(12, true, device);
  const QFontMetrics metrics(font, device);
  const int32_t h = daymin / 60;
  const QString prefix = QStringLiteral("%1:").arg(h);
  // The prefix width is subtracted so the colon ends at x 167 whether the hour has one digit or
  // two.
  return {TimeText(h, daymin % 60), font, QPoint(167 - metrics.horizontalAdvance(prefix), 231)};
}

TPanelText RemainingTextLayout(int32_t pt, int32_t et, int colonEnd, const QPaintDevice* device) {
  const QFont font = PanelFont(12, true, device);
  const QFontMetrics metrics(font, device);
  const TRemainingText text = FormatRemaining(pt, et);
  return {text.Text, font, QPoint(colonEnd - metrics.horizontalAdvance(text.Prefix), 231)};
}

std::pair<TPanelText, TPanelText> BioOffsetLayout(int32_t v, const QPaintDevice* device) {
  const QFont font = PanelFont(16, true, device);
  const QFontMetrics metrics(font, device);
  TTenthsText text = FormatTenths(v);
  if (v > 0) {
    text.P.prepend(QLatin1Char('+'));
  }
  // The decimal point ends at x 371 and the tenths follow it; zero and negative values get no "+".
  return {
      TPanelText{text.P, font, QPoint(371 - metrics.horizontalAdvance(text.P), 21)},
      TPanelText{text.S, font, QPoint(371, 21)},
  };
}

// 0 to 1439 minutes map onto 290 pixels starting at x 59, so 720 gives 204; 1440 wraps back to 59,
// and callers keep negative minutes off the scale.
int TimelineX(int32_t minutes) { return RoundHalfEven((minutes % 1440) / 1440.0 * 290.0) + 59; }

int TimerBarTop(int32_t pt, int32_t et) {
  // Clamped before rounding so that no elapsed time can overflow the row number.
  const double elapsed = std::clamp(static_cast<double>(et) / pt * 148.0, 0.0, 148.0);
  return 78 + RoundHalfEven(elapsed);
}

bool RoomIsOff(const TGadgetVarList& vars) {
  const auto enable = BoundValue(vars, gvRoomEnable);
  // Only a bound value of zero or less turns the room off; an unbound enable leaves it on.
  return enable && *enable <= 0;
}

void DrawClock(QPainter& canvas, const TGadgetVarList& vars) {
  const auto v = BoundValue(vars, gvDaymin);
  if (!v || *v < 0 || *v > 1440) {
    return;
  }
  const int32_t h = *v / 60;
  const int32_t m = *v % 60;
  constexpr double pi = std::numbers::pi;
  // The hour hand moves on a 12-hour dial. Subtracting pi/2 puts 0 at the top, because screen y
  // grows downward; at 3:00 the hour angle is 0 and points right.
  const double hourAngle = ((h + m / 60.0) / 12.0 * 360.0) * pi / 180.0 - pi / 2.0;
  const double minuteAngle = (m / 60.0 * 360.0) * pi / 180.0 - pi / 2.0;
  const auto onDial = [](double angle, double radius) {
    return QPoint(163 + RoundHalfEven(radius * std::cos(angle)),
                  189 + RoundHalfEven(radius * std::sin(angle)));
  };
  canvas.setPen(WhitePen(3));
  // Both hands are drawn from the dial's centre (163, 189), the hour hand 5 to 20 pixels out and
  // the minute hand 5 to 30.
  PanelLine(canvas, onDial(hourAngle, 20), onDial(hourAngle, 5));
  canvas.setPen(WhitePen(2));
  PanelLine(canvas, onDial(minuteAngle, 5), onDial(minuteAngle, 30));
  DrawPanelText(canvas, ClockTextLayout(*v, canvas.device()));
}

void DrawReadings(QPainter& canvas, const TGadgetVarList& vars) {
  if (const auto t = BoundValue(vars, gvRoomTemperature)) {
    canvas.setPen(WhitePen(1));
    // The column tops out at row 79; 13.4 degrees and below leave it empty. Clamped
    // before narrowing, so no value of a long variable can wrap into a huge loop.
    const int top = static_cast<int>(std::clamp<int64_t>(383 - int64_t{*t}, 79, 251));
    // Odd rows from the top down to 249, in columns 364 to 371. At 21.5 degrees (215) the top is
    // 168, so rows 169 to 249 are drawn. The top stops at row 79 from 30.4 degrees upward.
    for (int y = FirstOfParity(top, 1); y <= 249; y += 2) {
      PanelLine(canvas, QPoint(364, y), QPoint(372, y));
    }
  }
  struct TReadingRow {
    int Position;
    bool Tenths;
    int XEnd;
    int Y;
  };
  // Tenths readings also get a bold small part. The others show the whole number with "%" as the
  // small part.
  static constexpr TReadingRow rows[] = {
      {gvRoomTemperature, true, 319, 73},      {gvRoomSetpoint, true, 319, 13},
      {gvHvacWaterTemperature, true, 112, 13}, {gvOutdoorTemperature, true, 179, 13},
      {gvOutdoorHumidity, false, 241, 13},     {gvOutdoorLightness, false, 171, 73},
  };
  for (const TReadingRow& row : rows) {
    const auto v = BoundValue(vars, row.Position);
    if (!v) {
      continue;
    }
    TTenthsText text;
    if (row.Tenths) {
      text = FormatTenths(*v);
    } else {
      text = {QString::number(*v), QStringLiteral("%")};
    }
    const auto [big, small] = ReadingLayout(text.P, text.S, row.Tenths, row.XEnd, row.Y, canvas.device());
    DrawPanelText(canvas, big);
    DrawPanelText(canvas, small);
  }
}

void DrawTimeMarker(int x, int y, QPainter& canvas) {
  // Each row is 2i + 1 pixels wide, from x - i - 1. This gives a downward triangle with its tip at
  // (x - 1, y), 19 pixels wide at row y - 9; the last line repeats that width one row higher.
  for (int i = 0; i <= 9; ++i) {
    PanelLine(canvas, QPoint(x - i - 1, y - i), QPoint(x + i, y - i));
  }
  PanelLine(canvas, QPoint(x - 10, y - 10), QPoint(x + 9, y - 10));
}

void DrawDayTimeline(QPainter& canvas, const TGadgetVarList& vars) {
  const auto day = BoundValue(vars, gvDaymin);
  if (!day) {
    return;
  }
  // The marker needs the time of day on the scale. The working hours below are drawn even when it
  // is not, as long as the time of day is bound.
  if (*day >= 0 && *day <= 1440) {
    DrawTimeMarker(TimelineX(*day), 272, canvas);
  }
  const auto begin = BoundValue(vars, gvWorkBeg);
  const auto end = BoundValue(vars, gvWorkEnd);
  const auto onScale = [](const std::optional<int32_t>& m) { return m && *m >= 0 && *m <= 1440; };
  if (!onScale(begin) || !onScale(end)) {
    return;
  }
  // One 7-pixel stroke at each odd x from `from` to `to`, both ends included.
  const auto strokes = [&canvas](int from, int to) {
    for (int x = FirstOfParity(from, 1); x <= to; x += 2) {
      PanelLine(canvas, QPoint(x, 270), QPoint(x, 263));
    }
  };
  const int b = TimelineX(*begin);
  const int e = TimelineX(*end);
  if (e > b) {
    strokes(b, e);
  } else {
    // Working hours across midnight, or round the clock when begin equals end.
    strokes(b, 349);
    strokes(59, e);
  }
}

void DrawPresence(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  if (IsOn(vars, gvRoomPresence)) {
    DrawLayer(canvas, images.Presence);
  }
  const auto pt = BoundValue(vars, gvRoomPresenceTimerPt);
  const auto et = BoundValue(vars, gvRoomPresenceTimerEt);
  // The timer bar divides by pt, so it is drawn only when pt is positive.
  if (!pt || !et || *pt <= 0) {
    return;
  }
  DrawTimerBar(canvas, *pt, *et, 64, 74);
  DrawPanelText(canvas, RemainingTextLayout(*pt, *et, 71, canvas.device()));
}

void DrawBioOffset(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  if (!IsOn(vars, gvBioEnable)) {
    return;
  }
  DrawLayer(canvas, images.BioOffset);
  if (const auto v = BoundValue(vars, gvBioOffset)) {
    const auto [p, s] = BioOffsetLayout(*v, canvas.device());
    DrawPanelText(canvas, p);
    DrawPanelText(canvas, s);
  }
}

void DrawFanMode(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  // Modes 0, 1 and 2 pick off, heat and cool; any other mode draws nothing.
  const auto mode = BoundValue(vars, gvHvacMode);
  if (!mode) {
    return;
  }
  switch (*mode) {
    case 0:
      DrawLayer(canvas, images.FanOff);
      break;
    case 1:
      DrawLayer(canvas, images.FanHeat);
      break;
    case 2:
      DrawLayer(canvas, images.FanCool);
      break;
    default:
      break;
  }
}

void DrawFanMax(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  const auto pt = BoundValue(vars, gvFcMaxTimerPt);
  const auto et = BoundValue(vars, gvFcMaxTimerEt);
  // Unlike presence, the max layer also needs both timer variables bound.
  if (!pt || !et) {
    return;
  }
  if (IsOn(vars, gvFcMax)) {
    DrawLayer(canvas, images.FanMax);
  }
  if (*pt <= 0) {
    return;
  }
  DrawTimerBar(canvas, *pt, *et, 231, 241);
  DrawPanelText(canvas, RemainingTextLayout(*pt, *et, 239, canvas.device()));
}

void DrawLights(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  static constexpr int lampTop[] = {74, 114, 154, 194};
  for (int i = 0; i < 4; ++i) {
    // The four lamps are bound at consecutive positions from gvRoomLight0.
    if (const auto v = BoundValue(vars, gvRoomLight0 + i)) {
      canvas.drawImage(QPoint(13, lampTop[i]), *v > 0 ? images.Light : images.LightOff);
    }
  }
}

void DrawValve(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  if (const auto v = BoundValue(vars, gvFcValve)) {
    DrawLayer(canvas, *v > 0 ? images.ValveOpen : images.ValveClose);
  }
}

void DrawFanSpeed(QPainter& canvas, const TGadgetVarList& vars, const TPanelImages& images) {
  if (const auto speed = BoundValue(vars, gvFcSpeed)) {
    // Cells fill from the bottom.
    const int n = std::clamp(*speed, 0, 3);
    for (int i = 1; i <= n; ++i) {
      // Cell 1 is at row 207, cell 2 at 187 and cell 3 at 167.
      canvas.drawImage(QPoint(278, 207 - 20 * (i - 1)), images.Fill);
    }
  }
  if (const auto limit = BoundValue(vars, gvFcLimit)) {
    // The cells above the limit are crossed out from the top, over any fill.
    const int k = 3 - std::clamp(*limit, 0, 3);
    for (int i = 1; i <= k; ++i) {
      canvas.drawImage(QPoint(278, 167 + 20 * (i - 1)), images.Mark);
    }
  }
}

void PreparePanelCanvas(QPainter& canvas) {
  // Without antialiasing, the fills and lines land on exact pixels.
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setPen(WhitePen(1));
  canvas.setBrush(Qt::NoBrush);
  canvas.setBackgroundMode(Qt::TransparentMode);
}

void ComposePanel(QImage& work, const TGadgetVarList& vars, const TPanelImages& images) {
  // Converting gives a copy to paint on, so images.Background itself stays unchanged.
  work = images.Background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&work);
  PreparePanelCanvas(canvas);
  DrawLayer(canvas, images.NoVars);
  DrawClock(canvas, vars);
  DrawReadings(canvas, vars);
  DrawDayTimeline(canvas, vars);
  DrawPresence(canvas, vars, images);
  DrawBioOffset(canvas, vars, images);
  DrawFanMode(canvas, vars, images);
  DrawFanMax(canvas, vars, images);
  DrawLights(canvas, vars, images);
  DrawValve(canvas, vars, images);
  DrawFanSpeed(canvas, vars, images);
  // Drawn last, the off picture covers everything painted before it.
  if (RoomIsOff(vars)) {
    canvas.drawImage(QPoint(0, 0), images.Off);
  }
}

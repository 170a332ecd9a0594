#include "app/panel.h"

#include <QCache>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "app/pictures.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"
#include "drawing/panelgeometry.h"

namespace {

const QColor kWhite(255, 255, 255);

QImage loadPanelResource(const char* name, qreal devicePixelRatio) {
  QImage image = loadPicture(QStringLiteral("panel/%1").arg(QLatin1String(name)), devicePixelRatio);
  if (image.isNull()) {
    throw std::runtime_error(std::string("Cannot load panel image ") + name);
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The full-size overlays are mostly transparent: each is kept cropped to its
// drawn pixels, its place on the layer held in the image's offset (in the
// image's own pixels). That saves a few megabytes for the program's whole life.
QImage loadPanelLayer(const char* name, qreal devicePixelRatio) {
  const QImage full = loadPanelResource(name, devicePixelRatio);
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
  if (right < 0) return QImage();
  QImage cropped = full.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
  cropped.setOffset(QPoint(left, top));
  return cropped;
}

// Draws an image at a logical point moved by a number of the image's own pixels,
// snapped to whole pixels: between two (the layer origin 9 is 13.5 pixels at
// 1.5x) the pixels an image lands on would be left to rounding.
void drawOnPixels(QPainter& canvas, QPoint at, QPoint pixelOffset, const QImage& image) {
  const qreal ratio = image.devicePixelRatio();
  const QPointF pixels = QPointF(at) * ratio + QPointF(pixelOffset);
  canvas.drawImage(QPointF(std::floor(pixels.x()), std::floor(pixels.y())) / ratio, image);
}

// Draws an overlay at the layer origin, moved by its crop offset ((0, 0) when uncropped).
void drawLayer(QPainter& canvas, const QImage& layer) { drawOnPixels(canvas, kLayerOrigin, layer.offset(), layer); }

// The background with the legend on it stays the same from one composition to
// the next until the theme changes: it is drawn once for the background at hand.
const QImage& legendOnBackground(const PanelImages& images) {
  static QImage drawn;
  static std::pair<qint64, qint64> drawnFrom;
  const std::pair<qint64, qint64> from(images.background.cacheKey(), images.noVars.cacheKey());
  if (drawn.isNull() || from != drawnFrom) {
    drawn = images.background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&drawn);
    preparePanelCanvas(canvas);
    drawLayer(canvas, images.noVars);
    drawnFrom = from;
  }
  return drawn;
}

std::optional<int32_t> boundValue(const GadgetVariables& vars, int position) {
  const VexelVariable* var = boundVariable(vars, position);
  if (var == nullptr) {
    return std::nullopt;
  }
  return variantToInt(var->value);
}

bool isOn(const GadgetVariables& vars, int position) {
  const auto v = boundValue(vars, position);
  return v && *v > 0;
}

QPen whitePen(int width) {
  if (width <= 1) {
    QPen pen(kWhite, 1);
    pen.setCosmetic(true);
    return pen;
  }
  // Wide lines have round ends, as the platform's geometric pens draw them.
  return QPen(kWhite, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A line includes its start and excludes its end. One-pixel lines on the panel are
// only rows and strokes, which are filled as exact pixel runs; wider lines are drawn
// whole with their round ends.
void panelLine(QPainter& canvas, QPoint from, QPoint to) {
  if (canvas.pen().width() > 1) {
    // Above 1x the screen has the pixels to smooth the clock hands.
    canvas.setRenderHint(QPainter::Antialiasing, canvas.device()->devicePixelRatio() > 1);
    canvas.drawLine(from, to);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    return;
  }
  if (from == to) {
    return;
  }
  const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
  const QPoint last = to - step;
  const QRect run(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                  QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y())));
  canvas.fillRect(run, canvas.pen().color());
}

QString timeText(int64_t minutes, int64_t seconds) {
  return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

// A text shaped in a font from panelFont: its glyphs, its width and the ascent of
// its line.
struct ShapedText {
  QList<QGlyphRun> runs;
  int width = 0;
  qreal ascent = 0;
};

// A text in a font from panelFont on a device of some resolution.
struct TextKey {
  QString text;
  int pointSize;
  bool bold;
  int pixelsPerInch;
  bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.pointSize, key.bold, key.pixelsPerInch);
}

// Shaping a text costs about as much as drawing it, and the panel places and
// draws the same few texts at every composition: the recent ones are kept shaped.
const ShapedText& shapedText(const QFont& font, const QString& text, const QPaintDevice* device) {
  static QCache<TextKey, ShapedText> shaped(128);
  const TextKey key{text, font.pointSize(), font.bold(), device->logicalDpiY()};
  if (const ShapedText* found = shaped.object(key)) {
    return *found;
  }
  QTextLayout layout(text, font, device);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  auto* made = new ShapedText{layout.glyphRuns(), QFontMetrics(font, device).horizontalAdvance(text), line.ascent()};
  shaped.insert(key, made);
  return *made;
}

int textWidth(const QFont& font, const QString& text, const QPaintDevice* device) {
  return shapedText(font, text, device).width;
}

int firstOfParity(int from, int parity) { return (std::abs(from) % 2 == parity) ? from : from + 1; }

// Remaining-time bar: even rows from its fill's top down to its bottom row, a
// column clear of the frame on the left.
void drawTimerBar(QPainter& canvas, int32_t presetSeconds, int32_t elapsedSeconds, const QRect& bar) {
  canvas.setPen(whitePen(1));
  for (int y = firstOfParity(timerBarTop(presetSeconds, elapsedSeconds), 0); y <= bar.bottom(); y += 2) {
    panelLine(canvas, QPoint(bar.left() + 1, y), QPoint(bar.right(), y));
  }
}

}  // namespace

void loadPanelImages(PanelImages& images, qreal devicePixelRatio) {
  images.presence = loadPanelLayer("PRESENCE", devicePixelRatio);
  images.bioOffset = loadPanelLayer("BIOOFFSET", devicePixelRatio);
  images.fanCool = loadPanelLayer("FANCOOL", devicePixelRatio);
  images.fanHeat = loadPanelLayer("FANHEAT", devicePixelRatio);
  images.fanOff = loadPanelLayer("FANOFF", devicePixelRatio);
  images.fanMax = loadPanelLayer("FANMAX", devicePixelRatio);
  images.light = loadPanelResource("LIGHT", devicePixelRatio);
  images.valveOpen = loadPanelLayer("VALVEOPEN", devicePixelRatio);
  images.valveClose = loadPanelLayer("VALVECLOSE", devicePixelRatio);
  images.mark = loadPanelResource("MARK", devicePixelRatio);
  images.fill = loadPanelResource("FILL", devicePixelRatio);
  images.lightOff = loadPanelResource("LIGHTOFF", devicePixelRatio);
  images.off = loadPanelResource("OFF", devicePixelRatio);
  images.noVars = loadPanelLayer("NOVARS", devicePixelRatio);
  images.background = loadPanelResource("BLIND", devicePixelRatio);
}

QImage loadPanelBackground(int lcdColor, qreal devicePixelRatio) {
  switch (lcdColor) {
    case 1: return loadPanelResource("BLIND_BLACK", devicePixelRatio);
    case 2: return loadPanelResource("BLIND_GREEN", devicePixelRatio);
    case 3: return loadPanelResource("BLIND_OLIVE", devicePixelRatio);
    case 4: return loadPanelResource("BLIND_WOOD", devicePixelRatio);
    default: return loadPanelResource("BLIND", devicePixelRatio);
  }
}

void freePanelImages(PanelImages& images) { images = PanelImages{}; }

void scaleFont(QFont& font, int pixelsPerInch) {
  font.setPointSize(roundHalfEven(font.pointSizeF() * 96.0 / pixelsPerInch));
}

QFont panelFont(int pointSize, bool bold, const QPaintDevice* device) {
  // Every composition asks for the same few fonts; a font made afresh would look
  // its face up in the font database each time, a copy shares the one found.
  static std::map<std::tuple<int, bool, int>, QFont> fonts;
  const auto [found, added] = fonts.try_emplace({pointSize, bold, device->logicalDpiY()});
  if (added) {
    QFont& font = found->second;
    font.setFamily(QStringLiteral("Arial"));
    font.setBold(bold);
    font.setPointSize(pointSize);
    scaleFont(font, device->logicalDpiY());
  }
  return found->second;
}

void drawPanelText(QPainter& canvas, const PanelText& text) {
  canvas.setFont(text.font);
  const QPaintDevice* device = canvas.device();
  const ShapedText& shaped = shapedText(text.font, text.text, device);
  // The baseline lies the font's whole-pixel ascent below the text's top.
  const QFontMetrics metrics(text.font, device);
  const QPointF origin(text.topLeft.x(), text.topLeft.y() + metrics.ascent() - shaped.ascent);
  for (const QGlyphRun& run : shaped.runs) {
    canvas.drawGlyphRun(origin, run);
  }
}

TenthsText formatTenths(int32_t tenths) {
  TenthsText text;
  // Between -1 and 0 degrees the integer part is 0, which would lose the sign.
  if (tenths > -10 && tenths < 0) {
    text.big = QStringLiteral("-");
  }
  text.big += QString::number(tenths / 10) + QLatin1Char('.');
  text.small = QString::number(std::abs(tenths % 10));
  return text;
}

RemainingText formatRemaining(int32_t presetSeconds, int32_t elapsedSeconds) {
  // Past its preset the timer has nothing left; it does not count on as negative time.
  const int64_t remaining = std::max<int64_t>(int64_t{presetSeconds} - elapsedSeconds, 0);
  return {timeText(remaining / 60, remaining % 60), QStringLiteral("%1:").arg(remaining / 60)};
}

std::pair<PanelText, PanelText> readingLayout(const QString& big, const QString& small, bool smallBold, int xEnd, int y,
                                              const QPaintDevice* device) {
  const QFont bigFont = panelFont(22, true, device);
  const QFont smallFont = panelFont(16, smallBold, device);
  const QFontMetrics bigMetrics(bigFont, device);
  const QFontMetrics smallMetrics(smallFont, device);
  return {
      PanelText{big, bigFont, QPoint(xEnd - textWidth(bigFont, big, device), y)},
      PanelText{small, smallFont, QPoint(xEnd, y + bigMetrics.height() - smallMetrics.height() - 2)},
  };
}

PanelText clockTextLayout(int32_t daymin, const QPaintDevice* device) {
  const QFont font = panelFont(12, true, device);
  const int32_t hours = daymin / 60;
  const QString prefix = QStringLiteral("%1:").arg(hours);
  return {timeText(hours, daymin % 60), font, QPoint(167 - textWidth(font, prefix, device), 231)};
}

PanelText remainingTextLayout(int32_t presetSeconds, int32_t elapsedSeconds, int colonEnd, const QPaintDevice* device) {
  const QFont font = panelFont(12, true, device);
  const RemainingText text = formatRemaining(presetSeconds, elapsedSeconds);
  return {text.text, font, QPoint(colonEnd - textWidth(font, text.prefix, device), 231)};
}

std::pair<PanelText, PanelText> bioOffsetLayout(int32_t tenths, const QPaintDevice* device) {
  const QFont font = panelFont(16, true, device);
  TenthsText text = formatTenths(tenths);
  if (tenths > 0) {
    text.big.prepend(QLatin1Char('+'));
  }
  return {
      PanelText{text.big, font, QPoint(371 - textWidth(font, text.big, device), 21)},
      PanelText{text.small, font, QPoint(371, 21)},
  };
}

int timerBarTop(int32_t presetSeconds, int32_t elapsedSeconds) {
  // Clamped before rounding so that no elapsed time can overflow the row number.
  constexpr double kRows = kTimerBarBottom - kTimerBarTop + 1;
  const double elapsed = std::clamp(static_cast<double>(elapsedSeconds) / presetSeconds * kRows, 0.0, kRows);
  return kTimerBarTop + roundHalfEven(elapsed);
}

void drawClock(QPainter& canvas, const GadgetVariables& vars) {
  const auto daymin = boundValue(vars, VarDaymin);
  if (!daymin || *daymin < 0 || *daymin > 1440) {
    return;
  }
  const int32_t hours = *daymin / 60;
  const int32_t minutes = *daymin % 60;
  constexpr double kPi = std::numbers::pi;
  const double hourAngle = ((hours + minutes / 60.0) / 12.0 * 360.0) * kPi / 180.0 - kPi / 2.0;
  const double minuteAngle = (minutes / 60.0 * 360.0) * kPi / 180.0 - kPi / 2.0;
  const auto onDial = [](double angle, double radius) {
    return kDialCentre + QPoint(roundHalfEven(radius * std::cos(angle)), roundHalfEven(radius * std::sin(angle)));
  };
  canvas.setPen(whitePen(3));
  panelLine(canvas, onDial(hourAngle, kHourHandReach), onDial(hourAngle, kHandStart));
  canvas.setPen(whitePen(2));
  panelLine(canvas, onDial(minuteAngle, kHandStart), onDial(minuteAngle, kMinuteHandReach));
  drawPanelText(canvas, clockTextLayout(*daymin, canvas.device()));
}

void drawReadings(QPainter& canvas, const GadgetVariables& vars) {
  if (const auto t = boundValue(vars, VarRoomTemperature)) {
    canvas.setPen(whitePen(1));
    // The column tops out at its top row; 13.4 degrees and below leave it empty. Clamped
    // before narrowing, so no value of a long variable can wrap into a huge loop.
    const QRect column = kThermometerColumn;
    const int top = static_cast<int>(std::clamp<int64_t>(thermometerRow(*t), column.top(), column.bottom() + 2));
    for (int y = firstOfParity(top, 1); y <= column.bottom(); y += 2) {
      panelLine(canvas, QPoint(column.left(), y), QPoint(column.right() + 1, y));
    }
  }
  struct ReadingRow {
    int position;
    bool tenths;
    int xEnd;
    int y;
  };
  static constexpr ReadingRow kRows[] = {
      {VarRoomTemperature, true, 319, 73},      {VarRoomSetpoint, true, 319, 13},
      {VarHvacWaterTemperature, true, 112, 13}, {VarOutdoorTemperature, true, 179, 13},
      {VarOutdoorHumidity, false, 241, 13},     {VarOutdoorLightness, false, 171, 73},
  };
  for (const ReadingRow& row : kRows) {
    const auto value = boundValue(vars, row.position);
    if (!value) {
      continue;
    }
    TenthsText text;
    if (row.tenths) {
      text = formatTenths(*value);
    } else {
      text = {QString::number(*value), QStringLiteral("%")};
    }
    const auto [big, small] = readingLayout(text.big, text.small, row.tenths, row.xEnd, row.y, canvas.device());
    drawPanelText(canvas, big);
    drawPanelText(canvas, small);
  }
}

void drawTimeMarker(int x, int y, QPainter& canvas) {
  for (int i = 0; i <= 9; ++i) {
    panelLine(canvas, QPoint(x - i - 1, y - i), QPoint(x + i, y - i));
  }
  panelLine(canvas, QPoint(x - 10, y - 10), QPoint(x + 9, y - 10));
}

void drawDayTimeline(QPainter& canvas, const GadgetVariables& vars) {
  const auto day = boundValue(vars, VarDaymin);
  if (!day) {
    return;
  }
  if (*day >= 0 && *day <= 1440) {
    drawTimeMarker(timelineX(*day), 272, canvas);
  }
  const auto begin = boundValue(vars, VarWorkBeg);
  const auto end = boundValue(vars, VarWorkEnd);
  const auto onScale = [](const std::optional<int32_t>& m) { return m && *m >= 0 && *m <= 1440; };
  if (!onScale(begin) || !onScale(end)) {
    return;
  }
  const auto strokes = [&canvas](int from, int to) {
    for (int x = firstOfParity(from, 1); x <= to; x += 2) {
      panelLine(canvas, QPoint(x, 270), QPoint(x, 263));
    }
  };
  const int b = timelineX(*begin);
  const int e = timelineX(*end);
  if (e > b) {
    strokes(b, e);
  } else {
    // Working hours across midnight, or round the clock when begin equals end.
    strokes(b, kDayScaleLeft + kDayScaleLength);
    strokes(kDayScaleLeft, e);
  }
}

void drawPresence(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  if (isOn(vars, VarRoomPresence)) {
    drawLayer(canvas, images.presence);
  }
  const auto presetSeconds = boundValue(vars, VarRoomPresenceTimerPt);
  const auto elapsedSeconds = boundValue(vars, VarRoomPresenceTimerEt);
  if (!presetSeconds || !elapsedSeconds || *presetSeconds <= 0) {
    return;
  }
  drawTimerBar(canvas, *presetSeconds, *elapsedSeconds, kPresenceBar);
  drawPanelText(canvas, remainingTextLayout(*presetSeconds, *elapsedSeconds, 71, canvas.device()));
}

void drawBioOffset(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  if (!isOn(vars, VarBioEnable)) {
    return;
  }
  drawLayer(canvas, images.bioOffset);
  if (const auto offset = boundValue(vars, VarBioOffset)) {
    const auto [big, small] = bioOffsetLayout(*offset, canvas.device());
    drawPanelText(canvas, big);
    drawPanelText(canvas, small);
  }
}

void drawFanMode(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  const auto mode = boundValue(vars, VarHvacMode);
  if (!mode) {
    return;
  }
  switch (*mode) {
    case 0: drawLayer(canvas, images.fanOff); break;
    case 1: drawLayer(canvas, images.fanHeat); break;
    case 2: drawLayer(canvas, images.fanCool); break;
    default: break;
  }
}

void drawFanMax(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  const auto presetSeconds = boundValue(vars, VarFcMaxTimerPt);
  const auto elapsedSeconds = boundValue(vars, VarFcMaxTimerEt);
  if (!presetSeconds || !elapsedSeconds) {
    return;
  }
  if (isOn(vars, VarFcMax)) {
    drawLayer(canvas, images.fanMax);
  }
  if (*presetSeconds <= 0) {
    return;
  }
  drawTimerBar(canvas, *presetSeconds, *elapsedSeconds, kFanMaxBar);
  drawPanelText(canvas, remainingTextLayout(*presetSeconds, *elapsedSeconds, 239, canvas.device()));
}

void drawLights(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  static constexpr int kLampTops[] = {74, 114, 154, 194};
  for (int i = 0; i < 4; ++i) {
    if (const auto v = boundValue(vars, VarRoomLight0 + i)) {
      drawOnPixels(canvas, QPoint(13, kLampTops[i]), QPoint(), *v > 0 ? images.light : images.lightOff);
    }
  }
}

void drawValve(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  if (const auto v = boundValue(vars, VarFcValve)) {
    drawLayer(canvas, *v > 0 ? images.valveOpen : images.valveClose);
  }
}

void drawFanSpeed(QPainter& canvas, const GadgetVariables& vars, const PanelImages& images) {
  if (const auto speed = boundValue(vars, VarFcSpeed)) {
    // Cells fill from the bottom.
    const int n = std::clamp(*speed, 0, kFanCellCount);
    for (int i = 1; i <= n; ++i) {
      drawOnPixels(canvas, kFanCellsAt + QPoint(0, kFanCellPitch * (kFanCellCount - i)), QPoint(), images.fill);
    }
  }
  if (const auto limit = boundValue(vars, VarFcLimit)) {
    // The cells above the limit are crossed out from the top, over any fill.
    const int k = kFanCellCount - std::clamp(*limit, 0, kFanCellCount);
    for (int i = 1; i <= k; ++i) {
      drawOnPixels(canvas, kFanCellsAt + QPoint(0, kFanCellPitch * (i - 1)), QPoint(), images.mark);
    }
  }
}

void preparePanelCanvas(QPainter& canvas) {
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setPen(whitePen(1));
  canvas.setBrush(Qt::NoBrush);
  canvas.setBackgroundMode(Qt::TransparentMode);
}

void composePanel(QImage& work, const GadgetVariables& vars, const PanelImages& images) {
  work = legendOnBackground(images);
  QPainter canvas(&work);
  preparePanelCanvas(canvas);
  drawClock(canvas, vars);
  drawReadings(canvas, vars);
  drawDayTimeline(canvas, vars);
  drawPresence(canvas, vars, images);
  drawBioOffset(canvas, vars, images);
  drawFanMode(canvas, vars, images);
  drawFanMax(canvas, vars, images);
  drawLights(canvas, vars, images);
  drawValve(canvas, vars, images);
  drawFanSpeed(canvas, vars, images);
  if (roomIsOff(vars)) {
    canvas.drawImage(QPoint(0, 0), images.off);
  }
}

PanelInputs panelInputs(const GadgetVariables& vars, const PanelImages& images) {
  PanelInputs inputs;
  for (int i = 0; i < vars.count(); ++i) {
    const VexelVariable* var = boundVariable(vars, i);
    inputs.values.push_back(var ? std::optional<VariantValue>(var->value) : std::nullopt);
  }
  inputs.background = images.background.cacheKey();
  return inputs;
}

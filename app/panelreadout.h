// What the LCD panel shows, as text for assistive technology. The panel is a
// picture in the skin; an invisible label over it carries its readings, or the
// stage list while the link comes up, as its accessible name.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>

#include "core/stages.h"

class GadgetVariables;

class PanelReadout : public QLabel {
  Q_OBJECT

 public:
  // Assistive technology hears of a change at most this often.
  static constexpr int kQuietMs = 1000;

  explicit PanelReadout(QWidget* parent);

  // The reading now shown; a change is announced at once, or when the quiet second
  // after the previous announcement is over. An unchanged reading announces nothing.
  void setReading(const QString& reading);
  const QString& reading() const { return m_reading; }

  // "Room 21.5 °C, set-point 22.0 °C, ...": what the panel shows of the bound variables.
  static QString readings(const GadgetVariables& vars);
  // Every stage with its state; a failed stage with the reason.
  static QString stageReading(const StageList& stages, const QString& failure);

 private:
  void announce();

  QString m_reading;
  QTimer m_quiet;
};

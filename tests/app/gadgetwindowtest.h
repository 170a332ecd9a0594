// The fixture of the window tests and what they look at: the window on its room
// connection against the in-process controller on loopback, its buttons, labels,
// tray icon and options dialog.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <array>

#include "app/gadgetwindow.h"
#include "app/optionsdialog.h"
#include "app/panel.h"
#include "controls/hexedit.h"
#include "controls/imagebutton.h"
#include "core/roomconnection.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"
#include "link/ethernet.h"
#include "link/ovibus.h"
#include "tests/app/apptestsupport.h"
#include "tests/app/heldwindowtest.h"
#include "tests/loopbackadapter.h"

// These are exactly the four colours stageColour accepts, so any other pixel makes it return the
// invalid QColor.
inline const QColor kGrey(128, 128, 128);
inline const QColor kGreen(0, 255, 0);
inline const QColor kYellow(255, 255, 0);
inline const QColor kRed(255, 0, 0);

// findChild matches by object name and type, and returns nullptr when no such child exists.
inline ImageButton* button(const GadgetWindow& window, const char* name) {
  return window.findChild<ImageButton*>(QString::fromLatin1(name));
}

// The order is up, down, max and power, then the four light buttons. enabledCount dereferences
// every entry, so all eight names must exist in the window.
inline std::array<ImageButton*, 8> commandButtons(const GadgetWindow& window) {
  return {button(window, "upButton"),     button(window, "downButton"),   button(window, "maxButton"),
          button(window, "powerButton"),  button(window, "lightButton0"), button(window, "lightButton1"),
          button(window, "lightButton2"), button(window, "lightButton3")};
}

inline int enabledCount(const GadgetWindow& window) {
  int n = 0;
  for (auto* b : commandButtons(window)) n += b->isEnabled() ? 1 : 0;
  return n;
}

inline QLabel* label(const GadgetWindow& window, const char* name) {
  return window.findChild<QLabel*>(QString::fromLatin1(name));
}

inline QSystemTrayIcon* trayIcon(const GadgetWindow& window) { return window.findChild<QSystemTrayIcon*>(); }

template <typename T>
T* optionsControl(const OptionsDialog& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

// When no variable is bound at that position, the result is -99999, so a missing binding shows up
// in an expectation rather than as a crash.
inline double localValue(const RoomConnection& room, int position) {
  const VexelVariable* var = boundVariable(room.gadgetVariables(), position);
  return var ? variantToDouble(var->value) : -99999;
}

// The point is in the widget's own coordinates: a 100 by 40 widget gives (50, 20).
inline QPoint centreOf(const QWidget* widget) { return QPoint(widget->width() / 2, widget->height() / 2); }

class GadgetWindowTest : public HeldWindowTest {
 protected:
  // Stages 1 to 7 are checked: those before the failing stage must be green, the failing stage
  // red, and later ones grey. For stage 3, stages 1 and 2 are green, 3 is red, and 4 to 7 are
  // grey. The connection must also wait in ErrorWait with reason as its last failure and no
  // command button enabled.
  void expectFailedStage(int stage, const char* reason) {
    EXPECT_EQ(room().probe().state, ConnectionState::ErrorWait);
    EXPECT_EQ(room().lastFailure().toStdString(), reason);
    for (int i = 1; i <= 7; ++i) {
      const QColor expected = i < stage ? kGreen : i == stage ? kRed : kGrey;
      EXPECT_EQ(stageColour(*m_window, i), expected) << "stage " << i;
    }
    EXPECT_EQ(enabledCount(*m_window), 0);
  }

  // Counts command 52 requests, the variable writes, including any a fault dropped, as the
  // simulator's stats count them.
  uint64_t writes() const { return m_sim->getStats().requestsByCommand[52]; }

  // The options confirmed with another adapter.
  void applyAdapter(const QString& adapter) {
    // Starts from the window's current options so only the adapter differs, then applies them.
    GadgetOptions options = m_window->options();
    options.ethernetAdapterId = adapter;
    m_window->applyOptions(options);
  }
};

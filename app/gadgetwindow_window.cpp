// Window and tray: hiding to the notification area and coming back, the tray
// menu, dragging by the user label and the maker's web link.
#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWindow>

#include "gadgetwindow.h"

namespace {

const char* const kMakerUrl = "https://www.meridyn.example/quillbox";

}  // namespace

void GadgetWindow::setTrayIcon(bool value) {
  m_trayIconShown = value;
  if (value) {
    m_trayIcon->show();
    return;
  }
  m_trayIcon->hide();
  if (isHidden()) restoreFromTray();
}

void GadgetWindow::trayIconActivated(int reason) {
  // The menu on the other button is the tray icon's own context menu.
  if (reason == QSystemTrayIcon::Trigger) restoreFromTray();
}

// A later copy of the program asked this one to show itself.
void GadgetWindow::showRequested() { restoreFromTray(); }

void GadgetWindow::exitProgram() {
  if (!m_trayIconShown) {
    close();
    return;
  }
  // Without a notification area there would be no way back to a hidden window.
  if (QSystemTrayIcon::isSystemTrayAvailable())
    hide();
  else
    showMinimized();
}

void GadgetWindow::restoreFromTray() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void GadgetWindow::closeFromTray() { close(); }

void GadgetWindow::userLabelPressed() {
  if (QWindow* window = windowHandle()) window->startSystemMove();
}

void GadgetWindow::linkLabelClicked() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerUrl))); }

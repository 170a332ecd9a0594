// Window and tray: hiding to the notification area and coming back, the tray
// menu, dragging by the user label and the maker's web link.
#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWindow>

#include "fMainWhite.h"

namespace {

const char* const kMakerUrl = "https://www.meridyn.example/quillbox";

}  // namespace

void TfmMainWhite::SetTrayIcon(bool value) {
  FTrayIconShown = value;
  if (value) {
    FNotifyIconData->show();
    return;
  }
  FNotifyIconData->hide();
  if (isHidden()) pmRestoreClick();
}

void TfmMainWhite::TrayIconActivated(int reason) {
  // The menu on the other button is the tray icon's own context menu.
  if (reason == QSystemTrayIcon::Trigger) pmRestoreClick();
}

// A later copy of the program asked this one to show itself.
void TfmMainWhite::ShowRequested() { pmRestoreClick(); }

void TfmMainWhite::acExitExecute() {
  if (!FTrayIconShown) {
    close();
    return;
  }
  // Without a notification area there would be no way back to a hidden window.
  if (QSystemTrayIcon::isSystemTrayAvailable())
    hide();
  else
    showMinimized();
}

void TfmMainWhite::pmRestoreClick() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void TfmMainWhite::pmCloseClick() { close(); }

void TfmMainWhite::lblUserMouseDown() {
  if (QWindow* window = windowHandle()) window->startSystemMove();
}

void TfmMainWhite::lblLinkClick() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerUrl))); }

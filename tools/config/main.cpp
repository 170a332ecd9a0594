// quillbox-config: writes the system values of a room into the gadget's
// settings store and shows what is set. The gadget itself only reads them.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "core/gadgetsettings.h"
#include "core/settingsstore.h"
#include "tools/config/provisioning.h"

using namespace settingkeys;

namespace {

// Prints the message to standard error under the tool's name and returns 2. That is the exit code
// of every refused input and failed write, so callers can write return fail(...).
int fail(const std::string& message) {
  std::fprintf(stderr, "quillbox-config: %s\n", message.c_str());
  return 2;
}

// Shown as the gadget reads them: a value of the wrong type counts as missing.
void show(const NativeSettings& s) {
  // Integer keys are shown only when settingInteger converts the stored value, and text keys only
  // when settingString does. Otherwise contains() tells a key that is absent apart from one
  // holding a value of the wrong type.
  QTextStream out(stdout);
  out << "settings: " << s.location() << "\n";
  for (const SettingKey& key :
       {kUserName, kRoomIndex, kVexelNad, kPassword, kLightCount, kVexelStaticIp, kEthernetAdapterId}) {
    const QVariant stored = s.value(key.text());
    std::optional<QString> shown;
    if (key.type == SettingType::Integer) {
      if (const auto number = settingInteger(stored)) shown = QString::number(*number);
    } else {
      shown = settingString(stored);
      // A present password is replaced by maskPassword's fixed mask, so neither it nor its length
      // reaches the screen.
      if (shown && key.text() == kPassword.text()) shown = QString::fromStdString(maskPassword(shown->toStdString()));
    }
    const QString missing =
        s.contains(key.text()) ? QStringLiteral("(wrong type, counts as missing)") : QStringLiteral("(missing)");
    out << "  " << key.name << " = " << shown.value_or(missing) << "\n";
  }
}

}  // namespace

// Parses the options, validates all of them, and writes only those given. It syncs once and then
// lists the store. Without options nothing is written and only the listing is printed.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quillbox-config");
  QCommandLineParser p;
  p.setApplicationDescription(
      "Writes the system values of a Quillbox gadget (who sits in the room, which room and controller, "
      "the link password, the number of lights, an optional fixed controller address) into the current "
      "user's settings store, and shows what is set (the password masked). Without options it only shows.");
  const QCommandLineOption help = p.addHelpOption();
  QCommandLineOption userName("user-name", "Name shown on the gadget (required by the gadget).", "text");
  QCommandLineOption roomIndex("room-index", "The room's element in the controller's room arrays, 0..65535.", "n");
  QCommandLineOption nad("nad", "The controller's node address (NAD), 0..2147483647.", "n");
  QCommandLineOption password("password", "Link password (printable ASCII, at most 64 characters).", "text");
  QCommandLineOption passwordStdin("password-stdin", "Read the link password from the first line of standard input.");
  QCommandLineOption lightCount("light-count", "Number of light buttons, 0..4.", "n");
  QCommandLineOption staticIp("static-ip", "Fixed controller address HOST or HOST:PORT instead of broadcast discovery.",
                              "address");
  QCommandLineOption clearStaticIp("clear-static-ip", "Remove the fixed address (find the controller by broadcast).");
#ifdef Q_OS_WIN
  QCommandLineOption adapter("adapter",
                             "Network adapter id the link uses: the adapter's name as the system lists it, "
                             "a {GUID} such as {4D36E972-E325-11CE-BFC1-08002BE10318}.",
                             "id");
#else
  QCommandLineOption adapter("adapter", "Network adapter id (interface name, e.g. eth0) the link uses.", "id");
#endif
  p.addOptions({userName, roomIndex, nad, password, passwordStdin, lightCount, staticIp, clearStaticIp, adapter});
  // Help and errors go to the console on every system; Qt would put them in a message box on
  // Windows when no console window is attached.
  if (!p.parse(QCoreApplication::arguments())) return fail(p.errorText().toStdString());
  // --help prints to standard output and exits with 0 before any check runs.
  if (p.isSet(help)) {
    std::fputs(qPrintable(p.helpText()), stdout);
    return 0;
  }

  // This is a scratch out-parameter for the numeric checks. The values written later are read
  // again from the option text with toInt, which yields the same number because the checks already
  // accepted the text as a whole number within an int range.
  int number = 0;

  // Everything is checked before anything is written, so a bad value changes nothing.
  if (p.isSet(password) && p.isSet(passwordStdin)) return fail("give --password or --password-stdin, not both");
  if (p.isSet(staticIp) && p.isSet(clearStaticIp)) return fail("give --static-ip or --clear-static-ip, not both");
  if (p.isSet(userName))
    if (auto e = checkUserName(p.value(userName).toStdString())) return fail(*e);
  if (p.isSet(roomIndex))
    if (auto e = checkRoomIndex(p.value(roomIndex).toStdString(), number)) return fail(*e);
  if (p.isSet(nad))
    if (auto e = checkVexelNad(p.value(nad).toStdString(), number)) return fail(*e);
  if (p.isSet(lightCount))
    if (auto e = checkLightCount(p.value(lightCount).toStdString(), number)) return fail(*e);
  if (p.isSet(staticIp))
    if (auto e = checkStaticAddress(p.value(staticIp).toStdString())) return fail(*e);
  if (p.isSet(adapter))
    if (auto e = checkAdapterId(p.value(adapter).toStdString())) return fail(*e);
  std::string newPassword;
  bool setPassword = false;
  if (p.isSet(password)) {
    newPassword = p.value(password).toStdString();
    setPassword = true;
  } else if (p.isSet(passwordStdin)) {
    std::getline(std::cin, newPassword);
    // Only the first line of standard input is taken. A trailing carriage return from a CRLF line
    // is dropped, because checkPassword would otherwise refuse it as non-printable.
    if (!newPassword.empty() && newPassword.back() == '\r') newPassword.pop_back();
    setPassword = true;
  }
  // The password is checked after the others because it may come from standard input, which is
  // read only once every other option has passed.
  if (setPassword)
    if (auto e = checkPassword(newPassword)) return fail(*e);

  NativeSettings s;
  bool changed = false;
  // put marks the store as changed, so sync and the permission change run only when at least one
  // option touched it.
  auto put = [&](const SettingKey& key, const QVariant& v) {
    s.setValue(key.text(), v);
    changed = true;
  };
  if (p.isSet(userName)) put(kUserName, p.value(userName));
  if (p.isSet(roomIndex)) put(kRoomIndex, p.value(roomIndex).toInt());
  if (p.isSet(nad)) put(kVexelNad, p.value(nad).toInt());
  if (setPassword) put(kPassword, QString::fromStdString(newPassword));
  if (p.isSet(lightCount)) put(kLightCount, p.value(lightCount).toInt());
  if (p.isSet(staticIp)) put(kVexelStaticIp, p.value(staticIp));
  // Clearing removes the key entirely, so the gadget sees it as missing rather than as an empty
  // address.
  if (p.isSet(clearStaticIp)) {
    s.remove(kVexelStaticIp.text());
    changed = true;
  }
  if (p.isSet(adapter)) put(kEthernetAdapterId, p.value(adapter));

  if (changed) {
    // A failed sync is reported with the store's location and error and exit code 2, and the
    // listing is skipped.
    if (!s.sync()) return fail("cannot write " + s.location().toStdString() + ": " + s.errorString().toStdString());
    // The password is kept as the gadget reads it, so the store is readable by its owner only.
    if (QFile::exists(s.location()))
      QFile::setPermissions(s.location(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  // The listing reads the same settings object, so it shows the values just written.
  show(s);
  return 0;
}

/*
 * Turns connection events into log lines and keeps repeats down. A stage failure identical to the
 * previous one drops to debug level with its attempt count, and the adapter and controller
 * descriptions are logged only when their text differs from the last one logged. m_downSince and
 * m_failedAttempts build up across failures and restarts until online reports the downtime and
 * resets them. tick logs the link counters on an hourly interval measured with tickDiff.
 */
#include "core/connectionlog.h"

#include "data/allocationtable.h"
#include "data/gadgetvariables.h"
#include "link/communicator.h"
#include "link/tickcount.h"
#include "log/logcategories.h"

namespace {

QString stageText(ConnectionState state) {
  const int stage = stageOfState(state);
  if (stage == 0) return QStringLiteral("Connection");
  // Stage 0 stands for the connection as a whole; other stages index kStageTexts from 1, so stage
  // 3 takes kStageTexts[2].
  return QStringLiteral("Stage %1 \"%2\"").arg(stage).arg(QLatin1String(kStageTexts[stage - 1]));
}

QString gadgetName(const GadgetVariable& variable) {
  const QString name = QString::fromStdString(variable.name);
  // An indexed variable gets its index appended: name "Fan" with index 2 gives "Fan[2]".
  return variable.isIndexed() ? name + QStringLiteral("[%1]").arg(variable.index) : name;
}

}  // namespace

// Worked values: 850 gives "850 ms"; 12345 gives 12 s, printed from 12.345 with one decimal as
// "12.3 s"; 245000 gives 245 s, "4 min 5 s"; 7800000 gives 7800 s, 2 h and 600 s left, "2 h 10
// min".
QString durationText(uint32_t ms) {
  if (ms < 1000) return QStringLiteral("%1 ms").arg(ms);
  const uint32_t seconds = ms / 1000;
  if (seconds < 60) return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1);
  if (seconds < 3600) return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
  return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

ConnectionLog::ConnectionLog(const Communicator& communicator) : m_communicator(communicator) {}

void ConnectionLog::stageStarted(ConnectionState state) {
  qCDebug(lcConnection).noquote() << stageText(state) << "being tried";
}

void ConnectionLog::stageFailed(ConnectionState state, const QString& shownText, const QString& cause, uint32_t now) {
  // Only the first failure of an outage sets the start of the downtime; later failures and
  // restarts keep it.
  if (!m_downSince) m_downSince = now;
  ++m_failedAttempts;
  const QString failure = QStringLiteral("%1 failed, showing \"%2\": %3").arg(stageText(state), shownText, cause);
  // The comparison covers stage, shown text and cause together, so a new cause ends the run and is
  // logged at info level again, while the attempt count keeps growing.
  if (failure == m_lastFailure) {
    qCDebug(lcConnection).noquote() << failure << QStringLiteral("(again, attempt %1)").arg(m_failedAttempts);
    return;
  }
  m_lastFailure = failure;
  qCInfo(lcConnection).noquote() << failure;
}

void ConnectionLog::restarting(const QString& why, uint32_t now) {
  if (!m_downSince) m_downSince = now;
  // Clearing the remembered failure makes the first failure after a restart log at info level even
  // when it matches the one before.
  m_lastFailure.clear();
  qCInfo(lcConnection).noquote() << QStringLiteral("Connecting again: %1").arg(why);
}

void ConnectionLog::adapterOpened(const QString& adapterSetting) {
  const EthernetAdapterInfo& adapter = m_communicator.adapter();
  // An empty setting means the adapter was picked from the host's own address.
  const QString how = adapterSetting.isEmpty() ? QStringLiteral("the adapter of the host's own address")
                                               : QStringLiteral("the EthernetAdapterID setting");
  const QString text =
      QStringLiteral("Adapter \"%1\" (%2, address %3, mask %4), chosen by %5")
          .arg(QString::fromStdString(adapter.adapterId), QString::fromStdString(adapter.description),
               QString::fromStdString(adapter.ipAddress), QString::fromStdString(adapter.subnetMask), how);
  // Reopening the same adapter with the same details builds the same text and logs nothing.
  if (text == m_adapter) return;
  m_adapter = text;
  qCInfo(lcConnection).noquote() << text;
}

void ConnectionLog::controllerFound(const QString& staticSetting) {
  const QString address =
      QStringLiteral("%1:%2").arg(QString::fromStdString(m_communicator.targetHost())).arg(m_communicator.targetPort());
  const QString how = staticSetting.isEmpty()
                          ? QStringLiteral("located by broadcast")
                          : QStringLiteral("static, from the VexelStaticIP setting \"%1\"").arg(staticSetting);
  const QString text = QStringLiteral("Controller at %1 (NAD %2), %3").arg(address).arg(m_communicator.nad()).arg(how);
  if (text == m_controller) return;
  m_controller = text;
  qCInfo(lcConnection).noquote() << text;
}

void ConnectionLog::allocationLoaded(const AllocationTable& table, const GadgetVariables& gadgets) {
  QStringList missing;
  // A gadget entry counts as missing when it exists but has no bound variable; null entries are
  // skipped.
  for (int i = 0; i < gadgets.count(); ++i)
    if (const GadgetVariable* variable = gadgets.items(i); variable && !variable->variable)
      missing << gadgetName(*variable);
  const QString head = QStringLiteral("Allocation table of program %1 read: %2 variables")
                           .arg(m_communicator.programId())
                           .arg(table.count());
  if (missing.isEmpty())
    qCInfo(lcAllocation).noquote() << head + QStringLiteral("; all %1 gadget names bound").arg(gadgets.count());
  else
    qCInfo(lcAllocation).noquote() << head + QStringLiteral(
                                                 "; %1 of %2 gadget names missing (their features stay off): %3")
                                                 .arg(missing.size())
                                                 .arg(gadgets.count())
                                                 .arg(missing.join(QStringLiteral(", ")));
}

void ConnectionLog::online(uint32_t now) {
  const QString failed = m_failedAttempts == 1 ? QStringLiteral("1 attempt failed")
                                               : QStringLiteral("%1 attempts failed").arg(m_failedAttempts);
  // Three cases: back after having been online, online for the first time after a recorded
  // downtime, or online with no downtime recorded, which logs a bare "Online".
  if (m_downSince && m_wasOnline)
    qCInfo(lcConnection).noquote()
        << QStringLiteral("Online again after %1 down (%2)").arg(durationText(tickDiff(now, *m_downSince)), failed);
  else if (m_downSince)
    qCInfo(lcConnection).noquote()
        << QStringLiteral("Online after %1 (%2)").arg(durationText(tickDiff(now, *m_downSince)), failed);
  else
    qCInfo(lcConnection) << "Online";
  // Reset so the next outage counts its time and attempts from zero.
  m_downSince.reset();
  m_failedAttempts = 0;
  m_lastFailure.clear();
  m_wasOnline = true;
}

void ConnectionLog::readFailed(int32_t failuresInRow, const QString& cause) {
  qCInfo(lcConnection).noquote()
      << QStringLiteral("Reading the values failed (%1 in a row): %2").arg(failuresInRow).arg(cause);
}

void ConnectionLog::tick(uint32_t now) {
  // The first tick only starts the interval; the counters are first logged one full
  // kCountersIntervalMs (3600000 ms) later, and each logging restarts the interval.
  if (!m_countersLogged) {
    m_countersLogged = now;
    return;
  }
  if (tickDiff(now, *m_countersLogged) < kCountersIntervalMs) return;
  m_countersLogged = now;
  logCounters("hourly");
}

void ConnectionLog::countersAtEnd() { logCounters("at the end"); }

void ConnectionLog::logCounters(const char* when) {
  const LinkCounters& c = m_communicator.counters();
  // Each counter is cast to unsigned long long to match its %llu conversion whatever the field's
  // own type.
  qCInfo(lcLink,
         "Link counters since start (%s): %llu requests, %llu answered on the first try, %llu retries, %llu timeouts, "
         "%llu late or stray datagrams discarded, %llu refused writes",
         when, static_cast<unsigned long long>(c.requests), static_cast<unsigned long long>(c.answeredFirstTry),
         static_cast<unsigned long long>(c.retries), static_cast<unsigned long long>(c.timeouts),
         static_cast<unsigned long long>(c.discarded), static_cast<unsigned long long>(c.refusedWrites));
}

/*
 * Connects the Setup page to the COM-port mapping in the settings store and to the list of serial
 * devices. Showing the page starts a refresh and a repeating poll, and hiding it stops the poll.
 * Each refresh reloads the mapping from the store and pushes it, with the listed devices, into the
 * page. Choosing a device on the page writes it into the mapping for a COM port and emits
 * portMapped. The "chosen" flag is read once at construction and written to the store at most once
 * per run.
 */
#include "serialchooser.h"

#include "protocol/comportmap.h"
#include "protocol/serialdevices.h"
#include "protocol/timer.h"
#include "settings/valuestore.h"
#include "setuppage.h"

namespace ui {

SerialChooser::SerialChooser(SetupPage &page, settings::ValueStore &store,
                             protocol::SerialDeviceLister &lister, protocol::TimerFactory *timers,
                             QObject *parent)
    : QObject(parent), m_page(page), m_store(store), m_lister(&lister),
      m_poll((timers ? *timers : protocol::QtTimerFactory::instance()).createTimer(this)) {
    // Each timeout refreshes and then starts the timer again for kPollMs, so polling goes on until
    // onShownChanged(false) stops it.
    connect(m_poll, &protocol::Timer::timeout, this, [this] {
        refresh();
        m_poll->start(kPollMs);
    });
    connect(&m_page, &SetupPage::deviceChosen, this, &SerialChooser::onDeviceChosen);
    connect(&m_page, &SetupPage::shownChanged, this, &SerialChooser::onShownChanged);
    // Only a stored "1" counts; until then markChosen tries to store it.
    m_chosen = loadChosen(m_store);
}

void SerialChooser::refresh() {
    const protocol::ComPortMap map = protocol::ComPortMap::load(m_store);
    QStringList paths;
    for (int n = 1; n <= protocol::ComPortMap::kPorts; ++n)
        paths << map.devicePath(QStringLiteral("COM%1").arg(n));
    m_page.setComPortDevices(paths);
    m_page.setSerialDevices(protocol::OrderSerialDevices(m_lister->devices()));
}

void SerialChooser::onShownChanged(bool shown) {
    if (!shown) {
        m_poll->stop();
        return;
    }
    refresh();
    m_poll->start(kPollMs);
}

void SerialChooser::onDeviceChosen(const QString &path) {
    protocol::ComPortMap map = protocol::ComPortMap::load(m_store);
    // The selected COM port takes the device; with none selected, the one that already leads to
    // it, or else COM1.
    int index = m_page.comPortIndex();
    // The page index is 0-based and the map is 1-based. Example: no port selected and COM3 already
    // leads to the path, so n=3 gives index 2.
    for (int n = 1; index < 0 && n <= protocol::ComPortMap::kPorts; ++n)
        if (map.device(n) == path)
            index = n - 1;
    if (index < 0)
        index = 0;
    // When the port already leads to this device, nothing is written, but the port is still marked
    // chosen and announced so it gets opened.
    if (map.device(index + 1) != path) {
        // Not stored, the port would open its old device: nothing happens then.
        if (!map.setDevice(index + 1, path) || !map.save(m_store))
            return;
    }
    markChosen();
    refresh();
    emit portMapped(index);
}

bool SerialChooser::portChosen(bool serialModeStored) const {
    return m_chosen || serialModeStored;
}

void SerialChooser::markChosen() {
    if (m_chosen)
        return;
    // A failed write leaves m_chosen false, so the next call tries again.
    m_chosen = saveChosen(m_store);
}

bool SerialChooser::loadChosen(settings::ValueStore &store) {
    QString text;
    // A missing value, or any text other than "1" after trimming, reads as not chosen.
    return settings::RegReadString(store, QLatin1String(kChosenValueName), &text) &&
           text.trimmed() == QLatin1String("1");
}

bool SerialChooser::saveChosen(settings::ValueStore &store) {
    if (!store.openKey())
        return false;
    const bool ok = store.writeString(QLatin1String(kChosenValueName), QStringLiteral("1"));
    store.closeKey();
    return ok;
}

} // namespace ui
